// Two agents draw on one canvas at the same time while its host is killed again and again. Nothing that was acknowledged
// is lost or done twice, and Excalidraw opens what comes of it.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { statSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { Client as LegacyClient } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport as LegacyTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { Client as ModernClient } from "@modelcontextprotocol/client";
import { StdioClientTransport as ModernTransport } from "@modelcontextprotocol/client/stdio";
import { openInExcalidraw } from "./excalidraw.mjs";
import { bridgePath, environment, Host } from "./support.mjs";

const rounds = 6;
const deaths = 6;

let host;
let homes;
let canvas;
/** Settles when the host stands, also after its next death. */
let standing = Promise.resolve();

before(async () => {
  host = await Host.start({ prepare: async (made) => (homes = await made.makeAgents("Ada", "Bob")) });
});
after(() => host.stop());

const file = (suffix) => join(host.state, "canvas", canvas.workspaceId, canvas.id + suffix);

/** The official client on a bridge of its own, as one agent. */
async function connect(Client, Transport, home, options) {
  const client = new Client({ name: "shared-canvas", version: "1.0.0" }, options);
  await client.connect(new Transport({ command: bridgePath, args: [], env: environment(host.home, { TARVO_AGENT_HOME: home }), stderr: "inherit" }));
  return client;
}

/** Kills the host in the middle of calls, at several stages of them, and starts it again. */
class Reaper {
  calls = 0;
  deaths = 0;

  constructor(every) {
    this.every = every;
  }

  /** Told of each change as it is sent. */
  sent() {
    if (++this.calls % this.every !== 0 || this.deaths === deaths) return;
    const inTheMiddle = ++this.deaths;
    standing = this.#strike(inTheMiddle);
  }

  async #strike(nth) {
    // Before the call arrives, while it is worked on, or once it is in the log, when only its answer can be lost.
    if (nth % 3 === 1) await new Promise((resolve) => setTimeout(resolve, nth / 2));
    if (nth % 3 === 2) {
      const size = statSync(file(".events.jsonl")).size;
      for (let looks = 0; looks < 100_000 && statSync(file(".events.jsonl")).size === size; ++looks) if (looks % 50 === 0) await new Promise(setImmediate);
    }
    await host.kill();
    await host.start();
  }
}

/** One agent at work, with what the canvas must hold of its doing. */
class Drawer {
  /** By id: what each element must be in the end. */
  expected = new Map();
  keys = [];
  resent = 0;
  /** Of those sent again, the ones that had been made: only their answers were lost. */
  made = 0;
  conflicts = 0;
  revision = 0;
  /** Settles when its own shapes are drawn. */
  drawn = new Promise((resolve) => (this.finish = resolve));

  constructor(name, client, reaper) {
    Object.assign(this, { name, client, reaper });
  }

  async #call(tool, args) {
    const { isError, content, structuredContent } = await this.client.callTool({ name: tool, arguments: { canvasId: canvas.id, ...args } });
    return isError ? { refusal: content[0].text } : structuredContent;
  }

  async read(args = {}) {
    for (;;) {
      await standing;
      const answer = await this.#call("canvas_get_state", args).catch(() => null);
      if (!answer) continue;
      assert.equal(answer.refusal, undefined);
      this.revision = answer.revision;
      return answer;
    }
  }

  /** All elements, page by page; the canvas must be at rest. */
  async all(args = {}) {
    const elements = [];
    for (let offset = 0; offset !== undefined; ) {
      const page = await this.read({ ...args, offset, limit: 25 });
      elements.push(...page.elements);
      offset = page.nextOffset;
    }
    return elements;
  }

  /** One change. Where no answer comes it is sent again under its key; where others changed the same, after a look. */
  async change(tool, args) {
    const idempotencyKey = `${this.name}-${this.keys.length}`;
    for (let tries = 0; tries < 20; ++tries) {
      const sent = { ...args, reason: `${tool} by ${this.name}`, expectedRevision: this.revision, idempotencyKey };
      await standing;
      const call = this.#call(tool, sent);
      this.reaper.sent();
      let answer;
      try {
        answer = await call;
      } catch {
        ++this.resent;
        await standing;
        if ((await readFile(file(".events.jsonl"), "utf8")).includes(`"idempotencyKey":"${idempotencyKey}"`)) ++this.made;
        continue;
      }
      if (answer.refusal) {
        assert.match(answer.refusal, /Read the canvas again/, `${tool} by ${this.name}`);
        ++this.conflicts;
        await this.read();
        continue;
      }
      assert.equal(answer.status, "applied");
      this.revision = answer.revision;
      this.keys.push(idempotencyKey);
      this.last = [tool, sent, answer];
      return answer;
    }
    assert.fail(`${tool} by ${this.name} does not go through`);
  }

  /** The last change once more, as a client that lost the answer would send it: nothing happens, and what was done is told. */
  async repeat() {
    const [tool, sent, first] = this.last;
    const done = ({ canvasId, status, changed, changedCount, revision, doneAtRevision = revision }) => ({ canvasId, status, changed, changedCount, doneAtRevision });
    await standing;
    const again = await this.#call(tool, sent).catch(() => null);
    if (!again) return;
    assert.deepEqual(done(again), done(first));
    assert.equal(again.wasDoneBefore, true);
  }

  async draw(...elements) {
    const { changed } = await this.change("canvas_create_elements", { elements });
    for (const { id, x, y, type, text, label } of elements) {
      assert.ok(changed.includes(id));
      this.expected.set(id, { x, y, type, text });
      if (label) this.expected.set(`${id}-label`, { type: "text", text: label });
    }
  }

  async work(other) {
    const shapes = ["rectangle", "ellipse", "diamond"];
    await this.read();
    for (let round = 0; round < rounds; ++round) {
      const id = (what) => `${this.name}-${round}-${what}`;
      const y = 1000 * (this.name === "Bob") + round * 150;
      await this.draw(
        { id: id("frame"), type: "frame", x: 0, y, width: 900, height: 140 },
        { id: id("box"), type: shapes[round % 3], x: 10, y: y + 10, width: 200, height: 100, label: `${this.name}'s ${round}`, frameId: id("frame") },
        { id: id("end"), type: shapes[(round + 1) % 3], x: 400, y: y + 10, label: "to here", backgroundColor: "#ffec99" },
      );
      await this.draw(
        { id: id("note"), type: "text", x: 620, y: y + 10, text: `A note,\nby ${this.name} ✎` },
        { id: id("line"), type: "line", x: 620, y: y + 90, points: [[0, 0], [30, 10], [60, -5]] },
        { id: id("pen"), type: "freedraw", x: 720, y: y + 90, points: [[0, 0], [8, 9], [17, 12], [30, 4]] },
      );
      await this.change("canvas_connect_elements", { fromId: id("box"), toId: id("end"), arrowId: id("arrow") });
      this.expected.set(id("arrow"), { type: "arrow", startBinding: id("box"), endBinding: id("end") });
      await this.change("canvas_move_elements", { elementIds: [id("box"), id("line")], dx: 7, dy: -3 });
      for (const moved of [id("box"), id("line")]) {
        this.expected.get(moved).x += 7;
        this.expected.get(moved).y -= 3;
      }
      await this.change("canvas_update_elements", { elements: [{ id: id("note"), text: `${this.name} is done with ${round}, at last` }, { id: id("end"), strokeColor: "#e03131" }] });
      this.expected.get(id("note")).text = `${this.name} is done with ${round}, at last`;
      this.expected.get(id("end")).strokeColor = "#e03131";
      await this.change("canvas_delete_elements", { elementIds: [id("pen"), id("line")] });
      await this.change("canvas_restore_elements", { elementIds: [id("pen")] });
      this.expected.get(id("line")).isDeleted = true;
      await this.repeat();
    }
    // From one agent's shape to the other's.
    this.finish();
    await other.drawn;
    const bridge = `${this.name}-bridge`;
    await this.change("canvas_connect_elements", { fromId: `${this.name}-0-box`, toId: `${other.name}-1-end`, arrowId: bridge });
    this.expected.set(bridge, { type: "arrow", startBinding: `${this.name}-0-box`, endBinding: `${other.name}-1-end` });
    await this.change("canvas_delete_elements", { elementIds: [`${this.name}-2-arrow`] });
    this.expected.get(`${this.name}-2-arrow`).isDeleted = true;
    await this.repeat();
  }
}

/** Fails unless both ends of every bound arrow know of it. */
function assertTied(elements) {
  const byId = new Map(elements.map((element) => [element.id, element]));
  for (const { id, startBinding, endBinding } of elements)
    for (const end of [startBinding, endBinding].filter(Boolean)) assert.ok(byId.get(end).boundElements.includes(id), `${end} of ${id}`);
}

test("two agents share a canvas whose host dies under them", async (t) => {
  let ada = await connect(LegacyClient, LegacyTransport, homes[0]);
  canvas = (await ada.callTool({ name: "canvas_create", arguments: { title: "Shared" } })).structuredContent;
  await ada.close();
  await host.end();
  await host.tarvo("canvas", "migrate", "--all");
  await host.start();
  await host.tarvo("canvas", "grant", "Shared", "Bob", "editor");

  ada = await connect(LegacyClient, LegacyTransport, homes[0]);
  const bob = await connect(ModernClient, ModernTransport, homes[1], { versionNegotiation: { mode: { pin: "2026-07-28" } } });
  t.after(() => Promise.all([ada.close(), bob.close()]));
  const reaper = new Reaper(Math.floor((rounds * 7 * 2) / (deaths + 1)));
  const drawers = [new Drawer("Ada", ada, reaper), new Drawer("Bob", bob, reaper)];
  await Promise.all(drawers.map((drawer, i) => drawer.work(drawers[1 - i])));
  await standing;
  assert.equal(reaper.deaths, deaths);
  const sum = (of) => drawers.map(of).reduce((a, b) => a + b);
  const resent = sum((drawer) => drawer.resent);
  assert.ok(resent >= 1, "no call died with its host");

  // Every change is there, and once.
  const expected = new Map(drawers.flatMap((drawer) => [...drawer.expected]));
  const [drawer] = drawers;
  const live = await drawer.all();
  const deleted = await drawer.all({ deleted: true });
  const { elementCount, deletedCount, revision } = await drawer.read();
  assert.deepEqual([elementCount, deletedCount], [live.length, deleted.length]);
  assert.deepEqual([...live, ...deleted].map(({ id }) => id).sort(), [...expected.keys()].sort());
  for (const element of [...live, ...deleted]) {
    const wanted = Object.entries(expected.get(element.id)).filter(([, value]) => value !== undefined);
    assert.deepEqual(Object.fromEntries(wanted.map(([key]) => [key, element[key]])), Object.fromEntries(wanted), element.id);
    assert.equal(element.isDeleted ?? false, expected.get(element.id).isDeleted ?? false, element.id);
  }

  assertTied(live);

  assert.equal(await host.end(), 0);
  const lines = (await host.tarvo("canvas", "log", "Shared", "--json")).trim().split("\n").map((line) => JSON.parse(line));
  assert.equal(lines.at(-1).id.seq, revision);
  const transactions = new Map();
  for (const { idempotencyKey, transactionID, actor } of lines.filter((line) => line.actor.kind === "agent")) {
    assert.ok(idempotencyKey.startsWith(actor.displayName));
    assert.equal(transactions.get(idempotencyKey) ?? transactionID, transactionID, idempotencyKey);
    transactions.set(idempotencyKey, transactionID);
  }
  assert.deepEqual([...transactions.keys()].sort(), drawers.flatMap(({ keys }) => keys).sort());
  assert.match(await host.tarvo("canvas", "verify"), /^  Clean\.$/m);

  // What other programs see of it.
  const scene = JSON.parse(await readFile(file(".excalidraw"), "utf8"));
  const ours = scene.elements.filter((element) => !element.isDeleted);
  assert.equal(ours.length, elementCount);
  const { elements: theirs, blank, words } = await openInExcalidraw(file(".excalidraw"));
  assert.deepEqual(theirs.map(({ id }) => id), ours.map(({ id }) => id));
  const isLive = new Set(ours.map(({ id }) => id));
  for (const [i, element] of ours.entries()) {
    // Which of its bindings are stale it finds out itself; everything else must suit it as it is.
    const boundElements = element.boundElements.filter(({ id }) => isLive.has(id));
    const { index, version, versionNonce, updated, ...opened } = theirs[i];
    const { version: ownVersion, versionNonce: ownNonce, updated: ownUpdated, ...own } = element;
    assert.deepEqual(opened, { ...own, boundElements }, element.id);
  }
  assert.deepEqual(blank, []);
  for (const { text } of ours.filter((element) => element.type === "text")) for (const line of text.split("\n")) assert.ok(words.includes(line), line);
  t.diagnostic(`${sum(({ keys }) => keys.length)} changes; ${resent} sent again, ${sum(({ made }) => made)} of them made already; ${sum(({ conflicts }) => conflicts)} conflicts`);
});
