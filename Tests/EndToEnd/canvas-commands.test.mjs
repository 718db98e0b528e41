// The operator's commands on canvases: decisions about those of a running host, and work on the files of a stopped one.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { appendFile, copyFile, lstat, mkdir, readdir, readFile, rm, stat, symlink, writeFile } from "node:fs/promises";
import { join, relative } from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { environment, Host, LineClient, until } from "./support.mjs";

const run = promisify(execFile);

let host;
let homes;
let workspace;
before(async () => {
  host = await Host.start({ prepare: async (made) => (homes = await made.makeAgents("Ada", "Bob")) });
  workspace = (await host.json("status")).workspaces[0];
});
after(() => host.stop());

/** What a command that must fail says, to either stream. */
async function refusal(...words) {
  return host.tarvo("canvas", ...words).then(
    (said) => assert.fail(`tarvo canvas ${words.join(" ")} went through: ${said}`),
    (error) => {
      assert.equal(error.code, 1, error.stderr);
      return error.stdout + error.stderr;
    },
  );
}

const says = (...words) => host.tarvo("canvas", ...words);
const listed = async (title) => (await host.json("canvas", "list")).filter((canvas) => canvas.title === title);

/** An agent that draws, on its own bridge. */
class Drawer extends LineClient {
  constructor(index, t) {
    super(homes[index]);
    t.after(() => this.process.kill());
  }

  async make(title) {
    return (await this.call("canvas_create", { title })).result.structuredContent;
  }

  /** What came of drawing one shape: the answer, or the words of a refusal. */
  async draw(canvasId, id) {
    const elements = [{ id, type: "rectangle", x: 10, y: 10, width: 100, height: 50 }];
    const { result } = await this.call("canvas_create_elements", { canvasId, elements, reason: `draw ${id}` });
    return result.isError ? result.content[0].text : result.structuredContent;
  }
}

/** Every file below the host's state, with its bytes and when it was last written. */
async function tree() {
  const files = {};
  for (const entry of await readdir(host.state, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.path, entry.name);
    files[relative(host.state, path)] = [(await readFile(path)).toString("hex"), (await stat(path)).mtimeMs];
  }
  return files;
}

const file = (canvas, suffix) => join(host.state, "canvas", canvas.workspaceId ?? canvas.workspaceID, canvas.id + suffix);

test("a person grants, approves, rejects and pauses while the host runs, and its files are left to it", async (t) => {
  const [ada, bob] = [new Drawer(0, t), new Drawer(1, t)];
  const plan = await ada.make("Plan");
  assert.equal((await ada.draw(plan.id, "one")).status, "applied");
  for (const id of ["two", "three"]) assert.equal((await bob.draw(plan.id, id)).status, "proposed");

  const [two, three] = await host.json("canvas", "proposals", "plan");
  assert.deepEqual([two.proposedBy, two.operation, two.targets, two.reason], ["Bob", "createElements", ["two"], "draw two"]);
  assert.match(await says("proposals", plan.id), /draw two[^]*draw three/);
  assert.match(await says("reject", "Plan", two.id), /rejected; nothing on "Plan" changed/);
  assert.match(await refusal("approve", "Plan", two.id), /tarvo canvas proposals lists those/);
  assert.match(await says("approve", "Plan", three.id), /"Plan" is at revision 2/);
  assert.match(await refusal("grant", "Plan", "Nobody", "editor"), /No agent is called Nobody.*tarvo agent list/);
  assert.match(await refusal("grant", "Plan", "local-operator", "viewer"), /That is you/);

  await says("grant", "Plan", "Bob", "viewer");
  const denied = await bob.draw(plan.id, "four");
  const [, actor] = denied.match(/tarvo canvas grant CANVAS "([^"]+)" editor/);
  assert.match(await says("grant", "Plan", actor, "editor"), /^Bob is editor on "Plan"/);
  assert.equal((await bob.draw(plan.id, "four")).status, "applied");

  await says("pause", "Bob");
  await says("pause", "--all");
  assert.match(await ada.draw(plan.id, "five"), /as all agents are, and may not.*tarvo canvas resume --all/);
  assert.match(await host.tarvo("status"), /! All agents are paused on canvases[^]*! Bob is paused on canvases/);
  assert.match(await says("resume", "--all"), /Bob is paused/);
  assert.equal((await ada.draw(plan.id, "five")).status, "applied");
  const [, paused] = (await bob.draw(plan.id, "six")).match(/was paused by a person.*tarvo canvas resume "([^"]+)"/);
  await says("resume", paused);
  assert.equal((await bob.draw(plan.id, "six")).status, "applied");

  const inside = { TARVO_SESSION_ID: (await ada.call("session_create")).result.structuredContent.id };
  for (const words of [["grant", "Plan", "Bob", "owner"], ["approve", "Plan", three.id], ["reject", "Plan", three.id], ["pause", "Bob"], ["resume", "--all"]])
    await assert.rejects(host.tarvoWith(inside, "canvas", ...words), /Decisions are a person's/);

  const files = await readFile(file(plan, ".excalidraw"));
  assert.deepEqual((await listed("Plan")).map(({ revision, elementCount }) => [revision, elementCount]), [[7, 5]]);
  for (const words of [["show", "Plan"], ["log", "Plan"], ["verify"], ["export", "Plan", "-"], ["recover", "Plan", "--yes"], ["undo", "Plan"], ["migrate", "--all"], ["rollback", workspace.name, "--yes"], ["restore", workspace.name, "--yes"]])
    assert.match(await refusal(...words), new RegExp(`a host \\(process ${host.process.pid}\\) is running.*tarvo status.*kill -TERM`));
  assert.deepEqual(await readFile(file(plan, ".excalidraw")), files);

  await ada.make("Twin");
  await bob.make("Other");
  await ada.end();
  await bob.end();
});

test("a stopped host's canvases are moved to the event log, looked at, mended and moved back", async (t) => {
  await host.end();
  const [plan] = await listed("Plan");
  assert.equal(plan.engine, "snapshot");
  const scene = await readFile(file(plan, ".excalidraw"));
  assert.match(await refusal("undo", "Plan"), /tarvo canvas migrate moves it to the event log/);
  assert.match(await says("rollback", workspace.name, "--yes"), /Nothing to roll back/);
  assert.match(await refusal("restore", workspace.name, "--yes"), /there is no pre-migration backup to restore/);

  const untouched = await tree();
  assert.match(await says("migrate", workspace.name, "--dry-run"), /Would migrate 3 canvases/);
  assert.match(await says("verify"), /Clean\./);
  assert.deepEqual(await tree(), untouched);

  assert.match(await says("migrate", workspace.id), /Migrated 3 canvases[^]*backup of 6 file/);
  assert.match(await says("migrate", "--all"), /No new canvases migrated; 3 already migrated/);
  assert.match(await refusal("undo", "Plan"), /No change by a person or an agent is left to undo/);

  // The host goes on with the log.
  await host.start();
  const [ada, bob] = [new Drawer(0, t), new Drawer(1, t)];
  await says("grant", "Plan", "Bob", "commenter");
  for (const id of ["yes", "no"]) assert.equal((await bob.draw(plan.id, id)).status, "proposed");
  const [yes, no] = await host.json("canvas", "proposals", "Plan");
  await says("approve", "Plan", yes.id);
  await says("reject", "Plan", no.id);
  assert.deepEqual(await host.json("canvas", "proposals", "Plan"), []);
  assert.equal((await ada.draw(plan.id, "seven")).status, "applied");
  await ada.end();
  await bob.end();
  await host.end();
  const [{ revision, state }] = await listed("Plan");
  assert.equal(state, "clean");
  const seen = await host.json("canvas", "show", "Plan");
  assert.deepEqual(seen.elements.map(({ id }) => id), ["one", "three", "four", "five", "six", "yes", "seven"]);
  assert.deepEqual([seen.activity.at(-1).actorName, seen.activity.at(-1).reason], ["Ada", "draw seven"]);
  assert.match(await says("show", "Plan"), new RegExp(`^.* ${revision} +\\[CANVAS\\] agent Ada: createElements, 1 element +draw seven$`, "m"));
  const { id, actor, kind } = seen.transactions.at(-1);
  assert.deepEqual([actor.displayName, kind], ["Ada", "create"]);
  const lines = (await says("log", "Plan", "--json")).trim().split("\n");
  assert.equal(lines.join("\n") + "\n", await readFile(file(plan, ".events.jsonl"), "utf8"));
  assert.match(await says("log", "Plan", "--limit", "1"), new RegExp(`^ *${revision}  .*agent Ada +create +seven +\\[${id}\\]  live\n$`));
  assert.equal((await says("log", "Plan", "--from", "2", "--limit", "1")).trim().split(/ +/)[0], "2");

  const undone = await says("undo", "Plan");
  assert.match(undone, new RegExp(`Transaction ${id} \\(create by Ada\\) is undone; "Plan" is at revision ${revision + 1}`));
  assert.doesNotMatch(await says("show", "Plan"), /^seven /m);
  assert.match(await refusal("undo", "Plan", id), /is undone already/);
  await host.tarvo(...undone.match(/: tarvo (canvas undo .*)\n/)[1].split(" "));
  assert.match(await says("show", "Plan"), /^seven /m);

  // What is exported is a canvas again where it is put.
  const exported = join(host.home, "plan.excalidraw");
  await says("export", "Plan", exported);
  assert.match(await refusal("export", "Plan", exported), /is there already; --force/);
  await says("export", "Plan", exported, "--force");
  assert.deepEqual(JSON.parse(await says("export", "Plan", "-")), JSON.parse(await readFile(exported, "utf8")));
  assert.match(await says("export", "Plan", "-", "--svg"), /^<svg[^]*data-id="seven"[^]*<\/svg>\n$/);
  await symlink(exported, `${exported}.link`);
  assert.match(await refusal("export", "Plan", `${exported}.link`, "--force"), /is no plain file/);
  assert.ok((await lstat(`${exported}.link`)).isSymbolicLink());
  // The store's own files are not to be exported over, by whatever way one comes to them.
  const store = await tree();
  await symlink(join(host.state, "canvas", plan.workspaceID), join(host.home, "way"));
  for (const path of [file(plan, ".excalidraw"), file(plan, ".events.jsonl"), join(host.home, "way", "new.excalidraw"), join(host.state, "canvas", "..", "audit.jsonl")])
    assert.match(await refusal("export", "Plan", path, "--force"), /is among this host's own files, and not written/);
  assert.deepEqual(await tree(), store);
  for (const [option, number] of [["--limit", "0"], ["--limit", "99999999999999999999"], ["--from", "-5"], ["--from", "0"]])
    await assert.rejects(says("log", "Plan", option, number), ({ stderr }) => stderr.includes(`${option}: Value ${number} not in range`));
  assert.match(await says("log", "Plan", "--from", "99999"), /No event from 99999 on is on record/);
  await copyFile(exported, file({ ...plan, id: "again" }, ".excalidraw"));
  assert.match(await says("migrate", "--all"), /Migrated 1 canvas with 7 elements/);
  assert.equal((await host.json("canvas", "show", "again")).canvas.elementCount, 7);

  // Damage is told, shown around, cut off only on demand, and then gone.
  const sound = await readFile(file(plan, ".events.jsonl"));
  await appendFile(file(plan, ".events.jsonl"), "\u001b[2Jnot an event\ntorn");
  const damaged = await tree();
  assert.match(await refusal("verify", "Plan"), /DAMAGE .*\.events\.jsonl .*not a decodable canvas event.*2 lines, 21 bytes/);
  assert.equal((await listed("Plan"))[0].state, "stopped: needs recover");
  assert.equal((await host.json("canvas", "show", "Plan")).elements.length, 7);
  assert.deepEqual(await tree(), damaged);
  assert.match(await refusal("recover", "Plan"), /line \d+ is not a decodable.*\n.*2 lines, 21 bytes[^]*Nothing was changed.*--yes/);
  assert.deepEqual(await readFile(file(plan, ".events.jsonl")), Buffer.concat([sound, Buffer.from("\u001b[2Jnot an event\ntorn")]));
  assert.match(await says("recover", "Plan", "--yes"), /21 bytes are in .*quarantine-1\.jsonl; the canvas opens at revision/);
  assert.deepEqual(await readFile(file(plan, ".events.jsonl")), sound);
  assert.match(await says("verify"), /note .*quarantine-1[^]*Clean: no damage/);
  assert.match(await refusal("recover", "Plan", "--yes"), /nothing to recover/);

  // Of a log that tells nothing the scene is what is left, and said to be that.
  const log = await readFile(file(plan, ".events.jsonl"));
  await writeFile(file(plan, ".events.jsonl"), "");
  assert.match(await refusal("verify", "Plan"), new RegExp(`the copy that is left, with 7 elements\\. tarvo canvas migrate ${workspace.id}`));
  assert.deepEqual((await listed("Plan")).map(({ state, elementCount }) => [state, elementCount]), [["no log: needs migrate", 7]]);
  const left = await run(join(process.env.TARVO_BIN, "tarvo"), ["canvas", "export", "Plan", "-", "--home", host.home]);
  assert.equal(JSON.parse(left.stdout).elements.length, 7);
  assert.match(left.stderr, /the event log tells nothing of "Plan": these are the elements of its scene file/);
  await writeFile(file(plan, ".events.jsonl"), log);

  // A restore that was cut short is told wherever one looks, and comes first.
  const mark = join(host.state, "canvas", workspace.id, ".migration", "restoring");
  await writeFile(mark, "");
  const restore = new RegExp(`tarvo canvas restore ${workspace.id}`);
  for (const words of [["verify"], ["migrate", workspace.name], ["migrate", "--all", "--dry-run"], ["rollback", workspace.name, "--yes"], ["undo", "Plan"]])
    assert.match(await refusal(...words), restore);
  assert.equal((await listed("Plan"))[0].state, "restore cut short: needs restore");
  await host.start();
  assert.match(await host.tarvo("status"), new RegExp(`! Workspace ${workspace.name}: a restore .* was cut short.*${restore.source}`));
  const drawer = new Drawer(0, t);
  const made = (await drawer.call("canvas_create", { title: "In its place" })).result;
  assert.ok(made.isError, JSON.stringify(made));
  assert.match(await drawer.draw(plan.id, "eight"), restore);
  await drawer.end();
  assert.equal((await listed("Plan"))[0].state, "restore cut short: needs restore");
  await host.end();
  await rm(mark);

  // What another program drew, and a sidecar with a slip in it, are told and kept before the host goes on.
  const drawing = JSON.parse(await readFile(file(plan, ".excalidraw"), "utf8"));
  drawing.elements.push({ ...drawing.elements[0], id: "mine", x: 700 });
  await writeFile(file(plan, ".excalidraw"), JSON.stringify(drawing));
  const slip = (await readFile(file(plan, ".tarvo.json"), "utf8")).replace(",", "");
  await writeFile(file(plan, ".tarvo.json"), slip);
  assert.match(await refusal("verify", plan.id), /DAMAGE .*\.tarvo\.json .*cannot be read[^]*see .*\.excalidraw .*1 element in it as no event tells it/);
  assert.equal((await host.json("canvas", "list")).find(({ id }) => id === plan.id).state, "sidecar cannot be read: see verify");
  await host.start();
  assert.match(await host.tarvo("status"), /! Canvas .*\.tarvo\.json cannot be read/);
  assert.match(await refusal("proposals", plan.id), /Nobody can tell what waits on "Plan"/);
  assert.match(await says("grant", plan.id, "Bob", "editor"), /is kept as .*\.tarvo\.quarantine-1\.json/);
  await until(async () => /! Canvas .*held 1 element.*\.scene\.quarantine-1\.json/.test(await host.tarvo("status")), "the copy of the scene");
  await host.end();
  assert.equal(await readFile(file(plan, ".tarvo.quarantine-1.json"), "utf8"), slip);
  assert.deepEqual(JSON.parse(await readFile(file(plan, ".scene.quarantine-1.json"), "utf8")), drawing);
  assert.match(await says("verify", plan.id), /see .*scene\.quarantine-1[^]*see .*tarvo\.quarantine-1[^]*No damage, but look/);

  assert.match(await refusal("rollback", workspace.name), /Nothing was changed/);
  assert.match(await says("rollback", workspace.name, "--yes"), /Rolled back to the snapshot store.*Event history was kept/);
  const rolledBack = (await listed("Plan"))[0];
  assert.deepEqual([rolledBack.engine, rolledBack.state, rolledBack.elementCount], ["snapshot", "log not in use", 7]);
  assert.match(await says("restore", workspace.name, "--yes"), /Restored \d+ files[^]*superseded-1/);
  assert.deepEqual(await readFile(file(plan, ".excalidraw")), scene);
  await host.start();
  assert.deepEqual((await listed("Plan")).map((canvas) => canvas.elementCount), [5]);
  await host.end();
});

test("titles are told apart by their workspaces, and nothing that they hold steers a terminal", async () => {
  const other = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  await mkdir(join(host.state, "canvas", other));
  const place = { workspaceID: other, id: "plan" };
  await writeFile(file(place, ".excalidraw"), '{"type":"excalidraw","elements":[]}');
  await writeFile(file(place, ".tarvo.json"), JSON.stringify({ id: "plan", title: "Plan" }));
  await writeFile(file({ ...place, id: "loud" }, ".excalidraw"), '{"type":"excalidraw","elements":[{"id":"a","type":"text\\u001b]0;x\\u0007","text":"\\u001b[2J"}]}');
  await writeFile(file({ ...place, id: "loud" }, ".tarvo.json"), JSON.stringify({ id: "loud", title: "\u001b[31mred\u202e" }));
  const choice = await refusal("show", "Plan");
  assert.match(choice, new RegExp(`Several canvases are called "Plan"[^]*in workspace ${workspace.name}[^]*in workspace ${other}`));
  assert.match(await says("show", "Plan", "--workspace", other), /0 elements/);
  assert.match(await says("show", "plan"), /0 elements/);
  assert.match(await refusal("show", "Plan", "--workspace", "none"), /There is no workspace "none"[^]*0F8FAD5B/);
  const shown = (await says("list")) + (await says("show", "loud")) + (await says("verify")) + (await refusal("show", "\u001b[2J"));
  assert.match(shown, /red/);
  assert.doesNotMatch(shown, /[\u001b\u0007\u202e]/);
});

test("a scene that cannot be read is told of, by a stopped host and a running one, and not made again", async (t) => {
  const [junk, directory] = ["junk", "directory"].map((id) => file({ workspaceID: workspace.id, id }, ".excalidraw"));
  await writeFile(junk, "no scene");
  await mkdir(directory);
  const isTold = async () => {
    const list = await says("list");
    assert.match(list, /^junk .* cannot be read: see verify .*junk$/m);
    for (const path of [junk, directory]) assert.ok(list.split("\n").some((line) => line.startsWith("! ") && line.includes(path)), list);
  };
  await isTold();
  assert.match(await refusal("verify", "directory"), /DAMAGE .*directory\.excalidraw .*it is a directory/);
  await host.start();
  await isTold();
  assert.match(await host.tarvo("status"), /^! Canvas "junk": it cannot be read, and is left as it is: .*junk\.excalidraw/m);
  const ada = new Drawer(0, t);
  for (const title of ["junk", "directory"]) {
    const { isError, content } = (await ada.call("canvas_create", { title })).result;
    assert.ok(isError && /exists, but its files cannot be read/.test(content[0].text) && !content[0].text.includes(host.home), content[0].text);
  }
  await ada.end();
  await host.end();
  assert.equal(await readFile(junk, "utf8"), "no scene");
});

test("a migration that is interrupted stops between events and is gone on with", async () => {
  const many = "A0000000-0000-4000-8000-000000000000";
  const count = 400;
  await mkdir(join(host.state, "canvas", many));
  for (let i = 0; i < count; ++i)
    await writeFile(file({ workspaceID: many, id: `c${i}` }, ".excalidraw"), '{"type":"excalidraw","elements":[{"id":"a","type":"rectangle"}]}');
  const migration = spawn(join(process.env.TARVO_BIN, "tarvo"), ["canvas", "migrate", many, "--home", host.home], { env: environment(host.home) });
  let said = "";
  migration.stdout.on("data", (data) => (said += data));
  const exit = new Promise((resolve) => migration.once("exit", (code, signal) => resolve(code ?? signal)));
  await until(() => stat(file({ workspaceID: many, id: "c1" }, ".events.jsonl")).catch(() => false), "the first events");
  migration.kill("SIGINT");
  assert.equal(await exit, 1);
  assert.match(said, /the run was interrupted and can be resumed/);
  const [, done] = said.match(/Migrated (\d+) canvas/);
  const rest = await says("migrate", many);
  assert.match(rest, new RegExp(`Migrated ${count - done} canvas.*; ${done} already migrated`));
  assert.match(await says("verify", "c399"), /events 1 to \d+\n[^]*Clean\./);
});
