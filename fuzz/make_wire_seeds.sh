#!/usr/bin/env bash
# Writes the seeds of the wire fuzz targets (fuzz/seeds/client_frame, fuzz/seeds/event): one
# frame of each common kind, encoded from Cap'n Proto text by the capnp tool.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
schema="$top/runtime/collab/schema"
route='(app = "so.quen.word-processor", record = "", hasRecord = false, room = 0x"5b0e3c1a7f524a4e9a630f2d8e1c4b77")'
encode() { echo "$2" | capnp encode -I"$schema" "$schema/collab.capnp" "$1" >"$3"; }

out="$top/fuzz/seeds/client_frame"
mkdir -p "$out"
encode Request "(hello = (route = $route, name = \"Claude\", kind = \"agent\"))" "$out/hello.bin"
encode Request "(joinRoute = $route)" "$out/join.bin"
encode Request "(roomMessage = (toOwnRoute = true, body = (documentRequest = void)))" "$out/request.bin"
encode Request "(taskSubmit = (requestNumber = 1, taskId = \"t\", title = \"Post\", actionContextJson = \"{}\", agent = \"Claude\", modelPlanning = false))" "$out/submit.bin"
encode Request "(publishActions = [(provider = \"files\", resourceId = \"files.folder:a\", actionName = \"read\", available = true, paramsJson = \"{}\")])" "$out/publish.bin"
encode Request "(taskRunUpdate = (runId = 3, lease = \"abc\", report = (state = started, text = \"\")))" "$out/update.bin"
encode Request "(barrier = 9)" "$out/barrier.bin"

out="$top/fuzz/seeds/event"
mkdir -p "$out"
encode Event "(taskRun = (id = \"task-7\", title = \"Post the summary\", lease = \"0123456789abcdef\", actionContextJson = \"{\\\"purpose\\\":\\\"x\\\"}\", runId = 1, version = 1, modelPlanning = false))" "$out/task_run.bin"
encode Event "(roomMessage = (from = $route, fromName = \"room-host\", body = (documentRequest = void)))" "$out/request.bin"
encode Event "(roomMessage = (from = $route, fromName = \"peer\", body = (documentState = (kind = changes, bytes = 0x\"856f4a83\"))))" "$out/changes.bin"
encode Event "(catalogueAnswer = (requestNumber = 1, page = [(provider = \"1\", resourceId = \"chat.channel:1\", actionName = \"post\", available = true, paramsJson = \"{}\")], complete = true))" "$out/catalogue.bin"
