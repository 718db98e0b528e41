// One agent makes another and starts it in a worktree of its own: real git, a real shell in a pseudo-terminal, the real bridge.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { chmod, mkdir, mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { bridgePath, done, environment, Host, refused, until } from "./support.mjs";

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));

/** A repository with one commit, and the program `claude` in a directory of its own. */
async function workshop() {
  const root = await mkdtemp(join(tmpdir(), "tarvo-launch-"));
  const repository = join(root, "project");
  await mkdir(repository);
  const git = (...words) => run("git", ["-c", "user.name=T", "-c", "user.email=t@example.org", ...words], { cwd: repository });
  await git("init", "--quiet", "--initial-branch=main");
  await writeFile(join(repository, "README.md"), "A project.\n");
  await git("add", ".");
  await git("commit", "--quiet", "-m", "Begin");
  const programs = join(root, "bin");
  await mkdir(programs);
  const quoted = [process.execPath, join(here, "second-agent.mjs"), bridgePath].map((word) => `'${word}'`).join(" ");
  await writeFile(join(programs, "claude"), `#!/bin/sh\nexec ${quoted}\n`);
  await chmod(join(programs, "claude"), 0o755);
  return { root, repository, programs };
}

describe("an agent that launches another", () => {
  let place, host, client, adaHome;
  before(async () => {
    place = await workshop();
    host = await Host.start({
      environment: { PATH: `${place.programs}:${process.env.PATH}` },
      prepare: async (starting) => ([adaHome] = await starting.makeAgents("Ada")),
    });
    client = new Client({ name: "first-agent", version: "1.0.0" });
    const env = environment(host.home, { TARVO_AGENT_HOME: adaHome });
    await client.connect(new StdioClientTransport({ command: bridgePath, args: [], env, stderr: "inherit" }));
  });
  after(async () => {
    await client.close();
    assert.equal(await host.stop(), 0);
    await rm(place.root, { recursive: true, force: true });
  });

  test("gives it an identity, a provider, a worktree and a terminal, and no power to breed", async () => {
    const creating = done(client, "agent_create", { name: "Bob", role: "Reviewer" });
    await host.decide("approve", "agent_create");
    const bob = await creating;

    const first = await done(client, "session_create", { workingDirectory: place.repository });
    const tree = await done(client, "worktree_create", { name: "bobs tree" });
    assert.equal(tree.branch, "worktree-bobs-tree");

    const bare = await done(client, "agent_launch", { agentId: bob.id, workingDirectory: tree.path });
    assert.equal(bare.launch, "shell_only");
    assert.match(bare.detail, /no CLI was started: that agent has no enabled command-line provider set as its default\./);
    const closing = done(client, "session_close", { sessionId: bare.sessionId });
    await host.decide("approve", "session_close");
    await closing;

    await done(client, "agent_set_provider", { agentId: bob.id, providerId: "claude" });
    const launched = await done(client, "agent_launch", { agentId: bob.id, workingDirectory: tree.path });
    assert.equal(launched.launch, "cli_started");
    assert.equal(launched.command, "claude");
    assert.equal(launched.createdBy.agentName, "Ada");

    // What it asks for is a person's to grant; that an agent made by an agent makes none is said even then.
    await host.decide("approve", "agent_create");
    const seenFile = join((await host.json("agent", "list")).find((agent) => agent.id === bob.id).home, "seen.json");
    const seen = JSON.parse(await until(() => readFile(seenFile, "utf8").catch(() => null), "the second agent's report"));
    assert.equal(seen.session, launched.sessionId);
    assert.equal(seen.directory, tree.path);
    const ids = seen.sessions.answer.sessions.map((session) => session.sessionId).sort();
    assert.deepEqual(ids, [first.sessionId ?? first.id, launched.sessionId].sort());
    const own = seen.own.answer.session;
    assert.equal(own.agentName, "Bob");
    assert.equal(own.isShellRunning, true);
    assert.equal(own.worktree.branch, "worktree-bobs-tree");
    assert.equal(own.worktree.repositoryPath, place.repository);
    const [repository] = seen.worktrees.answer.repositories;
    assert.equal(repository.repositoryPath, place.repository);
    assert.equal(seen.renamed.isError, false, seen.renamed.text);
    assert.equal(seen.created.isError, true);
    assert.match(seen.created.text, /was itself created by agent .* may not create further agents\. Ask a person, or ask /);
    const titles = (await host.json("status")).panes.map((pane) => pane.title);
    assert.ok(titles.includes("Second at work"), titles.join(", "));
    assert.deepEqual((await host.json("agent", "list")).map((agent) => agent.name).sort(), ["Ada", "Bob"]);
  });

  test("is refused a directory that another agent works in", async () => {
    const words = await refused(client, "agent_launch", { agentId: "00000000-0000-4000-8000-000000000000", workingDirectory: join(place.repository, ".fennimark", "worktrees", "bobs-tree") });
    assert.match(words, /^Another agent is already bound to /);
    assert.match(words, /Nothing was created\.$/);
  });

  test("leaves secrets that only the owner can read", async () => {
    for (const agent of await host.json("agent", "list")) {
      const credentials = await stat(join(agent.home, ".fennimark", "tarvo", "mcp.local.json"));
      assert.equal(credentials.mode & 0o777, 0o600);
    }
  });
});
