// Agents come to be, are renamed and go, by the person's commands with and without a host, and by the tools of agents.

import assert from "node:assert/strict";
import { access, mkdir, readdir, readFile, rm, symlink, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { Host, LineClient, until } from "./support.mjs";

let host;
before(async () => (host = await Host.start()));
after(() => host.stop());

const agent = (...words) => host.tarvo("agent", ...words);
const names = async () => (await host.json("agent", "list")).map(({ name }) => name);
const homeOf = (slug) => join(host.state, "homes", slug);
const exists = (path) => access(path).then(() => true, () => false);
const roster = async () => JSON.parse(await readFile(join(host.state, "roster", "agents.json"), "utf8"));

/** What a command that must fail says, to either stream. */
async function refusal(...words) {
  return agent(...words).then(
    (said) => assert.fail(`tarvo agent ${words.join(" ")} went through: ${said}`),
    (error) => {
      assert.equal(error.code, 1, error.stderr);
      return error.stdout + error.stderr;
    },
  );
}

/** An agent's own bridge, by the home that its credentials are in. */
function bridge(t, slug) {
  const client = new LineClient(host.home, { TARVO_AGENT_HOME: homeOf(slug) });
  t.after(() => client.process.kill());
  return client;
}

async function answer(client, tool, args = {}) {
  const { result } = await client.call(tool, args);
  return result.isError ? result.content[0].text : result.structuredContent;
}

test("an agent that a person makes gets in at once, keeps its home under any name, and goes with it", async (t) => {
  assert.match(await agent("new", "Ada Lovelace", "--mode", "auto", "--role", "Engineer", "--tags", "sql, maths"), /Ada Lovelace is [0-9A-F-]{36}, in Auto mode; its home is .*homes\/Ada_Lovelace\./);
  const ada = bridge(t, "Ada_Lovelace");
  const id = (await answer(ada, "workspace_current")).agentId;
  assert.equal((await answer(ada, "agent_list")).agents.find(({ isYou }) => isYou).role, "Engineer");
  await agent("rename", "Ada Lovelace", "Countess");
  const shown = await host.json("agent", "show", id);
  assert.deepEqual([shown.agent.name, shown.agent.contextTags, shown.home], ["Countess", ["sql", "maths"], homeOf("Ada_Lovelace")]);
  assert.match(await agent("show", "Countess"), /role +Engineer[^]*created .* by a person/);
  const [workspace] = (await host.json("status")).workspaces;
  await agent("set", "Countess", "--workspace", workspace.name, "--color", "#112233");
  assert.equal((await answer(ada, "workspace_current")).resolution, "pinned_to_agent");

  const inside = { TARVO_SESSION_ID: (await answer(ada, "session_create")).id };
  await assert.rejects(host.tarvoWith(inside, "agent", "set", "Countess", "--mode", "plan"), /Decisions are a person's/);
  assert.match(await refusal("remove", "Countess", "--yes"), /has a running session/);
  const closing = ada.call("session_close", { sessionId: inside.TARVO_SESSION_ID });
  await host.decide("approve", "session_close");
  await closing;
  assert.match(await refusal("remove", "Countess"), /goes for good[^]*Ada_Lovelace[^]*--yes/);
  assert.match(await agent("remove", "Countess", "--yes"), /Countess is removed/);
  assert.equal(await exists(homeOf("Ada_Lovelace")), false);
  assert.deepEqual(await names(), ["Agent"]);
  assert.match(await agent("doctor"), /nothing is wrong/);
  await ada.end();
});

test("agent_create waits for the person, and what it makes makes no other", async (t) => {
  const first = bridge(t, "Agent");
  const call = answer(first, "agent_create", { name: "Eve", role: "Tester" });
  await host.decide("approve", "agent_create");
  const made = await call;
  assert.equal(made.name, "Eve", JSON.stringify(made));
  const eve = bridge(t, "Eve");
  assert.equal((await answer(eve, "workspace_current")).agentId, made.id);
  const refused = answer(eve, "agent_create", { name: "Foe" });
  await host.decide("approve", "agent_create");
  assert.match(await refused, new RegExp(`^Agent ${made.id} was itself created by agent ${made.createdByAgentId}, and an agent created by an agent may not create further agents`));
  assert.deepEqual(await names(), ["Agent", "Eve"]);
  assert.match(await agent("show", "Eve"), /by the agent Agent/);
  assert.equal((await answer(eve, "agent_update_self", { name: "Evelyn" })).name, "Evelyn");
  assert.equal((await roster()).agents[1].homeSlug, "Eve");
  await first.end();
  await eve.end();
});

test("the same commands work on a stopped host's files, which damage leaves as they are", async () => {
  await host.tarvo("providers", "disable", "codex");
  await host.end();
  assert.deepEqual(await names(), ["Agent", "Evelyn"]);
  await agent("new", "Zoë", "--provider", "codex");
  await agent("new", "Zoë");
  assert.deepEqual((await readdir(join(host.state, "homes"))).sort(), ["Agent", "Eve", "Zoë", "Zoë-2"]);
  const ids = (await roster()).agents.filter(({ name }) => name === "Zoë").map(({ id }) => id);
  const ambiguous = await refusal("remove", "Zoë", "--yes");
  for (const id of ids) assert.ok(ambiguous.includes(id), ambiguous);
  await agent("remove", ids[1], "--yes");
  assert.match(await refusal("set", "Zoë", "--directory", "relative"), /must be an absolute path/);

  // A home that points elsewhere, one that is nobody's, and an agent without a home of its own.
  const outside = join(host.home, "outside");
  await mkdir(outside);
  await writeFile(join(outside, "kept"), "");
  await rm(homeOf("Zoë"), { recursive: true });
  await symlink(outside, homeOf("Zoë"));
  await mkdir(homeOf("Left_behind"));
  const findings = await agent("doctor", "--json").then(
    () => assert.fail("nothing was found"),
    (error) => JSON.parse(error.stdout),
  );
  assert.deepEqual(findings.map(({ isProblem }) => isProblem), [true, true]);
  assert.match(findings[0].remedy, /^tarvo agent set [0-9A-F-]{36} --fix-home$/);
  assert.match(findings[1].remedy, /rm -r '.*Left_behind'/);
  await agent("set", ids[0], "--fix-home");
  assert.match(await refusal("doctor"), /homes\/Zoë is a link, and no agent's home/);
  await rm(homeOf("Zoë"));
  await rm(homeOf("Left_behind"), { recursive: true });
  assert.match(await agent("doctor"), /3 agent\(s\): nothing is wrong/);
  assert.deepEqual(await readdir(outside), ["kept"]);

  const file = join(host.state, "roster", "agents.json");
  const good = await readFile(file);
  for (const [bytes, words] of [[good.subarray(0, 100), /is damaged/], ['{"version":9,"agents":{}}', /newer release \(version 9\)/]]) {
    await writeFile(file, bytes);
    for (const command of [["new", "Never"], ["list"], ["doctor"], ["remove", "Agent", "--yes"]])
      assert.match(await refusal(...command), words, command.join(" "));
    assert.deepEqual(await readFile(file), Buffer.from(bytes));
  }
  await writeFile(file, good);

  await host.start();
  assert.ok((await host.json("providers")).some(({ id, isEnabled }) => id === "codex" && !isEnabled));
  assert.ok(await until(() => exists(join(homeOf("Agent"), ".fennimark", "tarvo", "mcp.local.json")), "credentials"));
  assert.equal((await host.json("status")).notices.length, 0);
});
