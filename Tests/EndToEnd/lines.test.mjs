// A plain client that writes lines, whole or one byte at a time, and one that vanishes.

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { after, before, test } from "node:test";
import { bridgePath, environment, Host, isRunning, LineClient, staleSession, until } from "./support.mjs";

let host;
before(async () => (host = await Host.start()));
after(async () => assert.equal(await host.stop(), 0));

const transcript = [
  '{"jsonrpc":"2.0","id":0,"method":"server/discover"}',
  '{"jsonrpc":"2.0","id":"a","method":"initialize","params":{"clientInfo":{"name":"bytes"}}}',
  '{"jsonrpc":"2.0","method":"notifications/initialized"}',
  "",
  "not json \u00e9",
  '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"plan_status"}}',
  '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"plan_status","_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}}',
  '{"jsonrpc":"2.0","id":3,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"1999-01-01"}}}',
  '{"jsonrpc":"2.0","id":9007199254740993,"method":"ping"}',
];
const answers = 7;

test("answers are the same for whole lines and for single bytes", async () => {
  const seen = [];
  for (const isBytewise of [false, true]) {
    const client = new LineClient(host.home);
    const text = Buffer.from(transcript.join("\n") + "\n");
    if (isBytewise) {
      for (const byte of text) {
        client.send(Buffer.of(byte));
        await new Promise(setImmediate);
      }
    } else {
      client.send(text);
    }
    const lines = [];
    for (let i = 0; i < answers; ++i) lines.push(await client.next());
    seen.push(lines);
    await client.end();
  }
  assert.deepEqual(seen[1], seen[0]);
  const [, , error, legacy, modern, unsupported, ping] = seen[0].map((line) => JSON.parse(line));
  assert.equal(error.error.code, -32700);
  assert.equal(legacy.result.resultType, undefined);
  assert.equal(modern.result.resultType, "complete");
  assert.equal(unsupported.error.code, -32022);
  assert.match(seen[0].at(-1), /"id":9007199254740993,/);
  assert.deepEqual(ping.result, {});
});

test("the last line needs no line feed, and is answered although the client writes no more", async () => {
  const client = new LineClient(host.home);
  client.send('{"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"plan_status"}}');
  client.process.stdin.end();
  assert.equal(JSON.parse(await client.next()).id, 5);
  assert.equal(await client.exit, 0);
});

test("a call whose client vanishes is withdrawn, and the bridge is gone within a second", async () => {
  const maker = new LineClient(host.home);
  const made = await maker.call("session_create", { title: "Stays" });
  await maker.end();
  const client = new LineClient(host.home);
  client.send(JSON.stringify({
    jsonrpc: "2.0", id: 1, method: "tools/call",
    params: { name: "session_close", arguments: { sessionId: made.result.structuredContent.id } },
  }) + "\n");
  const request = await until(async () => (await host.json("approvals"))[0], "the request to stand");
  const left = Date.now();
  client.process.stdout.destroy();
  await client.exit;
  assert.ok(Date.now() - left < 1000, `${Date.now() - left} ms`);
  await until(async () => (await host.json("approvals")).length === 0, "the request to be withdrawn");
  await assert.rejects(host.tarvo("approvals", "approve", request.id), /No open request has the id/);
  assert.deepEqual((await host.json("status")).panes.map((pane) => pane.title), ["Stays"]);
});

test("what a person decides is not taken from inside an agent's session", async () => {
  const client = new LineClient(host.home);
  const made = await client.call("session_create");
  const inside = { TARVO_SESSION_ID: made.result.structuredContent.id };
  for (const words of [["approvals", "approve", "none"], ["plan", "cancel", "none"], ["tools", "policy", "canvas_delete", "allow"], ["limits", "set", "session", "--cap", "99"]]) {
    await assert.rejects(host.tarvoWith(inside, ...words), /Decisions are a person's/);
  }
  assert.match(await host.tarvoWith(inside, "status"), /terminal/);
  await client.end();
});

test("a person raises a limit that an agent ran into", async () => {
  const client = new LineClient(host.home);
  await host.tarvo("limits", "set", "canvas", "--rate", "1");
  await client.call("canvas_create");
  const refused = await client.call("canvas_create");
  assert.match(refused.result.content[0].text, /may create at most 1 canvas per 1 minute/);
  assert.match(await host.tarvo("limits", "set", "canvas", "--rate", "2", "--cap", "60"), /2 of canvas every 60 seconds, and 60 in its life/);
  assert.equal((await client.call("canvas_create")).result.isError, false);
  await client.end();
});

test("an idle bridge whose reader vanishes is gone within a second", async () => {
  const client = new LineClient(host.home);
  await client.ask({ id: 1, method: "ping" });
  const left = Date.now();
  client.process.stdout.destroy();
  await client.exit;
  assert.ok(Date.now() - left < 1000, `${Date.now() - left} ms`);
});

test("a hundred starts and kills leave no orphan", async () => {
  // A shell between us and the bridge, killed without a chance to pass anything on, as a client is that crashes.
  const bridges = [];
  for (let i = 0; i < 100; ++i) {
    const client = spawn("sh", ["-c", 'echo $$; "$0"; :', bridgePath], { stdio: ["pipe", "pipe", "ignore"], env: environment(host.home) });
    client.stdin.on("error", () => {});
    client.stdin.write('{"jsonrpc":"2.0","id":1,"method":"ping"}\n');
    await new Promise((resolve) => client.stdout.on("data", (data) => String(data).includes("result") && resolve()));
    bridges.push(...execFileSync("ps", ["-o", "pid=", "--ppid", String(client.pid)]).toString().split("\n").map(Number).filter(Boolean));
    client.kill("SIGKILL");
    client.stdin.destroy();
    client.stdout.destroy();
  }
  assert.equal(bridges.length, 100);
  await until(() => !bridges.some(isRunning), "every bridge to be gone", 2);
});

test("without a host the bridge says so, and works once there is one", async () => {
  const other = await Host.start();
  const client = new LineClient(other.home);
  await other.kill();
  const answer = await client.ask({ id: 1, method: "tools/list" });
  assert.equal(answer.error.message, staleSession);
  await other.start();
  const { tools } = (await client.ask({ id: 2, method: "tools/list" })).result;
  assert.ok(tools.some((tool) => tool.name === "session_list"));
  await client.end();
  assert.equal(await other.stop(), 0);
});
