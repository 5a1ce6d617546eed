# The collaboration wire: every frame a participant and the broker exchange on the socket.
# One frame is one `Frame` message in the standard stream framing.
@0xedc9de93fd821220;

$import "/capnp/c++.capnp".namespace("quen::collab::wire");

struct Route {
  app @0 :Text;
  record @1 :Text;
  hasRecord @2 :Bool;
  room @3 :Data;        # 16 bytes
}

# --- Messages between participants of a room --------------------------------------------

struct DocumentState {
  kind @0 :Kind;
  bytes @1 :Data;
  enum Kind {
    snapshot @0;
    changes @1;
  }
}

struct BlockPosition {
  path @0 :List(Text);
  offset @1 :UInt64;
}

struct ActivityRecord {
  invocation @0 :Data;
  agent @1 :Text;
  action @2 :Text;
  label @3 :Text;
  appLabel @4 :Text;
  resourceId @5 :Text;
  resourceLabel @6 :Text;
  actionContextJson @7 :Text;
  state @8 :State;
  code @9 :Text;
  message @10 :Text;
  enum State {
    running @0;
    completed @1;
    failed @2;
    cancelled @3;
  }
}

struct Presence {
  union {
    announcement @0 :Data;   # the room id
    caret @1 :BlockPosition;
    highlight :group {
      path @2 :List(Text);
      start @3 :UInt64;
      end @4 :UInt64;
    }
    activity @5 :ActivityRecord;
  }
}

struct RoomMessage {
  union {
    documentRequest @0 :Void;
    documentState @1 :DocumentState;
    presence @2 :Presence;
  }
}

# --- The action host ----------------------------------------------------------------------

struct ActionRecord {
  provider @0 :Text;
  application @1 :Text;
  resourceId @2 :Text;
  resourceKind @3 :Text;
  resourceLabel @4 :Text;
  actionName @5 :Text;
  actionLabel @6 :Text;
  available @7 :Bool;
  unavailableReason @8 :Text;
  unavailableDetail @9 :Text;
  permission @10 :Text;
  risk @11 :Text;
  confirmation @12 :Text;
  confirmationPhrase @13 :Text;
  retry @14 :Text;
  reversible @15 :Bool;
  execution @16 :Text;
  result @17 :Text;
  paramsJson @18 :Text;
  description @19 :Text;
  hasDescription @20 :Bool;
  inputContent @21 :Text;
  hasInput @22 :Bool;
  inputConsumes @23 :Bool;
}

struct InvocationStatus {
  union {
    running @0 :Void;
    completed @1 :Text;        # the output
    failed @2 :Text;           # the message
    cancelled :group {
      reason @3 :Text;
      hasReason @4 :Bool;
    }
    unknown @5 :Void;
  }
}

struct TaskReport {
  state @0 :State;
  text @1 :Text;
  enum State {
    started @0;
    progress @1;
    completed @2;
    failed @3;
    cancelled @4;
  }
}

struct TaskEnvelope {
  id @0 :Text;
  title @1 :Text;
  lease @2 :Text;
  actionContextJson @3 :Text;
  runId @4 :UInt64;
  version @5 :UInt16;
  modelPlanning @6 :Bool;
}

# --- What a participant sends -------------------------------------------------------------

struct Request {
  union {
    hello :group {
      route @0 :Route;
      name @1 :Text;
      kind @2 :Text;
      token @43 :Text;
    }
    joinRoute @3 :Route;
    leaveRoute @4 :Route;
    roomMessage :group {
      toOwnRoute @5 :Bool;
      target @6 :Route;
      body @7 :RoomMessage;
    }
    catalogueRequest :group {
      requestNumber @8 :UInt64;
      continuation @9 :Text;
      hasContinuation @10 :Bool;
    }
    publishActions @11 :List(ActionRecord);
    invocationRequest :group {
      invocation @12 :Data;
      provider @13 :Text;
      resourceId @14 :Text;
      actionName @15 :Text;
      argumentsJson @16 :Text;
    }
    invocationStatusRequest @17 :Data;
    invocationCancelRequest @18 :Data;
    invocationReport :group {
      invocation @19 :Data;
      status @20 :InvocationStatus;
    }
    taskSubmit :group {
      requestNumber @21 :UInt64;
      taskId @22 :Text;
      title @23 :Text;
      actionContextJson @24 :Text;
      agent @25 :Text;
      modelPlanning @26 :Bool;
    }
    taskCancel @27 :UInt64;    # run id
    taskRunUpdate :group {
      runId @28 :UInt64;
      lease @29 :Text;
      report @30 :TaskReport;
    }
    taskActionRequest :group {
      requestNumber @31 :UInt64;
      invocation @32 :Data;
      runId @33 :UInt64;
      lease @34 :Text;
      resourceId @35 :Text;
      actionName @36 :Text;
      argumentsJson @37 :Text;
      providerId @38 :UInt64;
    }
    taskCancellationStatusRequest :group {
      requestNumber @39 :UInt64;
      runId @40 :UInt64;
      lease @41 :Text;
    }
    barrier @42 :UInt64;
  }
}

# --- What the broker sends ----------------------------------------------------------------

struct Event {
  union {
    roomMessage :group {
      from @0 :Route;
      fromName @1 :Text;
      body @2 :RoomMessage;
    }
    catalogueAnswer :group {
      requestNumber @3 :UInt64;
      page @4 :List(ActionRecord);
      complete @5 :Bool;
      continuation @6 :Text;
      hasContinuation @7 :Bool;
      startOver @8 :Bool;
    }
    catalogueRefusal :group {
      requestNumber @9 :UInt64;
      error @10 :Text;
    }
    actionHostAnswer :group {
      invocation @11 :Data;
      refused @12 :Text;
      isRefusal @13 :Bool;
      status @14 :InvocationStatus;
    }
    performInvocation :group {
      invocation @15 :Data;
      resourceId @16 :Text;
      actionName @17 :Text;
      argumentsJson @18 :Text;
      requester @19 :Text;
    }
    cancelInvocation @20 :Data;
    taskRun @21 :TaskEnvelope;
    taskActionAnswer :group {
      requestNumber @22 :UInt64;
      admitted @23 :Bool;
      invocation @24 :Data;
      status @25 :InvocationStatus;
      message @26 :Text;
      hasMessage @27 :Bool;
    }
    taskCancellationStatusAnswer :group {
      requestNumber @28 :UInt64;
      cancelled @29 :Bool;
      error @30 :Text;
      hasError @31 :Bool;
    }
    taskSubmitted :group {
      requestNumber @32 :UInt64;
      runId @33 :UInt64;
      refused @34 :Text;
      isRefusal @35 :Bool;
    }
    taskReport :group {
      runId @36 :UInt64;
      taskId @37 :Text;
      report @38 :TaskReport;
    }
    barrierAck @39 :UInt64;
    error @40 :Text;
  }
}
