// The chat document's layout on the reference side.
//   node chat_layout.mjs write OUT   saves a small room laid out as the chat application does
//   node chat_layout.mjs read IN     prints a saved chat document's records as JSON
import { readFileSync, writeFileSync } from "node:fs";
import * as A from "@automerge/automerge";

const S = (text) => new A.ImmutableString(text);

function write(out) {
  let doc = A.from({ seeded: true }, { actor: "aa".repeat(16) });
  doc = A.change(doc, "lay out the room", (d) => {
    d.workspaces = { w1: { name: S("Launch team"), glyph: S("L"), color_idx: 0, order: 0 } };
    d.users = {
      u1: { name: S("Ana"), initials: S("AN"), color_idx: 1, status: S("busy"), agent: false },
      u2: { name: S("Claude"), initials: S("CL"), color_idx: 2, agent: true },
    };
    d.categories = { k1: { workspace: S("w1"), name: S("Work"), order: 0, collapsed: true } };
    d.channels = {
      c1: { workspace: S("w1"), category: S("k1"), name: S("launch"), topic: S("Friday"),
            kind: S("text"), order: 0, archived: false },
      v1: { workspace: S("w1"), category: S(""), name: S("standup"), topic: S(""),
            kind: S("voice"), order: 1, archived: false },
    };
    d.messages = {
      c1: [
        { id: S("m1"), author: S("u1"), ts: 100, parent: S(""), edited: true, text: "Go @Claude",
          reactions: [{ emoji: S("👍"), user: S("u2") }],
          mentions: [{ user: S("u2"), start: 3, len: 7, agent: true }],
          history: [{ ts: 90, text: S("Go") }],
          work: {
            transition: S(JSON.stringify({ state: { state: "done", did: "posted" }, since: 7 })),
            reasoning: S("null"),
            trace: { "step-1": { present: true, sequence: 1, resource: S("chat.channel:c1"),
                                 label: S("Post message"),
                                 outcome: S(JSON.stringify({ outcome: "applied" })) } },
          } },
        { id: S("m2"), author: S("u2"), ts: 101, parent: S("m1"), edited: false, text: "On it",
          reactions: [], mentions: [], history: [],
          attachment: { kind: S("file"), name: S("notes.pdf"), blob: S("ab".repeat(32)), size: 12 } },
      ],
    };
    d.voice = { v1: { u1: { ticket: S("t"), talking: true, muted: false, deafened: false,
                            audio_only: false, sharing: false } } };
    d.read = { c1: { u1: 2 } };
  });
  writeFileSync(out, A.save(doc));
}

function read(input) {
  const doc = A.load(new Uint8Array(readFileSync(input)));
  const str = (v) => (v === undefined ? null : v.toString());
  const out = { seeded: doc.seeded, channels: {}, messages: {} };
  for (const [id, c] of Object.entries(doc.channels ?? {})) {
    out.channels[id] = { name: str(c.name), kind: str(c.kind), order: c.order,
                         nameIsScalar: c.name instanceof A.ImmutableString };
  }
  for (const [id, list] of Object.entries(doc.messages ?? {})) {
    out.messages[id] = list.map((m) => ({
      id: str(m.id), author: str(m.author), text: str(m.text),
      textIsText: typeof m.text === "string",
      mentions: (m.mentions ?? []).map((x) => [str(x.user), x.start, x.len, x.agent]),
      transition: m.work ? JSON.parse(str(m.work.transition)) : null,
    }));
  }
  process.stdout.write(JSON.stringify(out));
}

const [mode, file] = process.argv.slice(2);
if (mode === "write") write(file);
else if (mode === "read") read(file);
else throw new Error("usage: chat_layout.mjs write|read FILE");
