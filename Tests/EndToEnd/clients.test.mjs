// The official clients of both eras of the protocol, through the real bridge, against a real host.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Client as LegacyClient } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport as LegacyTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { Client as ModernClient } from "@modelcontextprotocol/client";
import { StdioClientTransport as ModernTransport } from "@modelcontextprotocol/client/stdio";
import { bridgePath, childrenOf, done, environment, Host, isRunning, refused, staleSession, until } from "./support.mjs";

const info = { name: "end-to-end", version: "1.0.0" };

const eras = {
  legacy: {
    client: () => new LegacyClient(info),
    transport: LegacyTransport,
  },
  modern: {
    client: () => new ModernClient(info, { versionNegotiation: { mode: { pin: "2026-07-28" } } }),
    transport: ModernTransport,
  },
};

async function connect(era, home, extra = {}) {
  const client = era.client();
  await client.connect(new era.transport({ command: bridgePath, args: [], env: environment(home, extra), stderr: "inherit" }));
  return client;
}

const call = (client, name, args = {}) => client.callTool({ name, arguments: args });

for (const [name, era] of Object.entries(eras)) {
  describe(`${name} client`, () => {
    let host, client;
    before(async () => {
      host = await Host.start();
      client = await connect(era, host.home);
    });
    after(async () => {
      await client.close();
      assert.equal(await host.stop(), 0);
    });

    test("sees who serves and what there is, and not what is disabled", async () => {
      assert.deepEqual(client.getServerVersion(), { name: "tarvo-mcp", version: "1.0.0" });
      const names = async () => (await client.listTools(undefined, { cacheMode: "refresh" })).tools.map((tool) => tool.name);
      const all = [
        "agent_create", "agent_invite_to_channel", "agent_launch", "agent_list", "agent_list_peers", "agent_reply",
        "agent_set_provider", "agent_update_self", "bit_page_create",
        "browser_close_window", "browser_focus", "browser_open_window", "canvas_approve_proposal",
        "canvas_connect_elements", "canvas_create", "canvas_create_elements", "canvas_delete",
        "canvas_delete_elements", "canvas_get_state", "canvas_list_proposals", "canvas_lock_elements",
        "canvas_move_elements", "canvas_query_region", "canvas_reject_proposal", "canvas_restore_elements",
        "canvas_update_elements", "canvas_visualize", "plan_begin", "plan_end", "plan_status", "provider_list",
        "repo_list", "session_arrange", "session_close", "session_create", "session_focus", "session_get",
        "session_list", "session_update", "workspace_create", "workspace_current", "workspace_update",
        "worktree_create", "worktree_list",
      ];
      assert.deepEqual(await names(), all);
      await host.tarvo("tools", "disable", "canvas_delete");
      assert.deepEqual(await names(), all.filter((tool) => tool !== "canvas_delete"));
      await host.tarvo("tools", "enable", "canvas_delete");
    });

    test("opens every kind of surface, and closes it once a person approved", async () => {
      const status = () => host.json("status");
      const session = await done(client, "session_create", { title: "Build", workingDirectory: "~" });
      const page = await done(client, "bit_page_create", { title: "Notes", text: "# Café\u0000 ☕" });
      const canvas = await done(client, "canvas_create", { title: "Workspace Canvas" });
      const window = await done(client, "browser_open_window", { title: "Docs" });

      const workspace = session.workspaceId;
      const bits = join(host.state, "bits", workspace);
      assert.equal(await readFile(join(bits, `${page.id}.md`), "utf8"), "# Café\u0000 ☕");
      const scene = join(host.state, "canvas", workspace, `${canvas.id}.excalidraw`);
      assert.equal(JSON.parse(await readFile(scene, "utf8")).type, "excalidraw");
      const shell = (await childrenOf(host.process.pid)).length;
      assert.ok(shell >= 1);
      assert.deepEqual((await status()).panes.map((pane) => pane.title), ["Build", "Notes", "Workspace Canvas"]);

      const again = await done(client, "canvas_create", { title: " workspace  CANVAS " });
      assert.equal(again.id, canvas.id);
      assert.equal(again.reused, true);
      const idle = await done(client, "browser_open_window", {});
      assert.equal(idle.windowId, window.windowId);
      assert.match(idle.detail, /^Reused the idle browser window/);

      const closing = [
        ["session_close", { sessionId: session.id }],
        ["session_close", { sessionId: page.id }],
        ["canvas_delete", { canvasId: canvas.id }],
        ["browser_close_window", { windowId: window.windowId }],
      ];
      for (const [tool, args] of closing) {
        const [answer, request] = await Promise.all([done(client, tool, args), host.decide("approve", tool)]);
        assert.equal(answer.closed, true);
        assert.match(request.summary, new RegExp(`^${tool} `));
      }
      const left = await status();
      assert.deepEqual([left.panes, left.browserWindows, left.canvases], [[], [], []]);
      assert.ok(!existsSync(scene));
      await until(async () => (await childrenOf(host.process.pid)).length === 0, "the host's children to be gone");
    });

    test("is told why a call is refused", async () => {
      assert.equal(await refused(client, "bit_page_delete"), "Unknown tool: bit_page_delete");
      assert.equal(await refused(client, "canvas_create", { title: "x".repeat(201) }), "title must be at most 200 characters.");
      assert.match(await refused(client, "browser_open_window", { url: "ftp://a" }), /^url must be an http or https URL with a host/);
      const rejected = refused(client, "canvas_delete", { canvasId: "none" });
      await host.decide("reject", "canvas_delete");
      assert.match(await rejected, /^canvas_delete was not run: the person rejected it/);
      const gone = refused(client, "session_close", { sessionId: "00000000-0000-4000-8000-000000000000" });
      await host.decide("approve", "session_close");
      assert.equal(await gone, "No session with id 00000000-0000-4000-8000-000000000000 in this app.");
    });

    test("announces a plan, which a person cancels, rolls back and dismisses", async () => {
      const begun = await done(client, "plan_begin", { intent: "Tidy up", steps: ["One", " ", "Two"] });
      assert.deepEqual(begun.declaredSteps, ["One", "Two"]);
      const made = await done(client, "canvas_create", { title: "Scratch" });
      const [plan] = await host.json("plan");
      assert.equal(plan.id, begun.planId);
      await host.tarvo("plan", "cancel", plan.id);
      assert.match(await refused(client, "canvas_create", { title: "More" }), /^canvas_create was not run: the user cancelled the plan/);
      assert.match((await done(client, "plan_status")).detail, /^The user CANCELLED this plan/);
      assert.match(await host.tarvo("plan", "rollback", plan.id), new RegExp(`undone: canvas_create of ${made.id}`));
      assert.deepEqual((await host.json("status")).canvases, []);
      await host.tarvo("plan", "dismiss", plan.id);
      assert.equal((await done(client, "plan_status")).open, false);
    });

    test("runs into its budget, in words", async () => {
      let words = "";
      for (let i = 0; i < 6 && !words; ++i) {
        const result = await call(client, "session_create");
        if (result.isError) words = result.content[0].text;
      }
      assert.match(words, /^Creation rate limit reached: agent [0-9A-F-]{36} may create at most 5 terminal sessions per 1 minute\. This limit resets at \d{4}-.*Z\.$/);
    });

    test("works on when the host died and came back", async () => {
      const children = await childrenOf(host.process.pid);
      assert.ok(children.length > 0);
      await host.kill();
      await assert.rejects(call(client, "plan_status"), (error) => error.message.includes(staleSession));
      await host.start();
      assert.equal((await done(client, "plan_status")).open, false);
      assert.match(await refused(client, "session_create"), /^Creation rate limit reached/);
      await until(() => !children.some(isRunning), "what the dead host left behind to be ended");
    });
  });
}

test("two agents at once have budgets and plans of their own", async () => {
  let homes;
  const host = await Host.start({ prepare: async (h) => (homes = await h.makeAgents("Ada", "Grace")) });
  const clients = await Promise.all([
    connect(eras.legacy, host.home, { TARVO_AGENT_HOME: homes[0] }),
    connect(eras.modern, host.home, { TARVO_AGENT_HOME: homes[1] }),
  ]);
  await Promise.all(clients.map((client) => done(client, "plan_begin", { intent: "Draw" })));
  const made = await Promise.all(
    clients.flatMap((client) => Array.from({ length: 5 }, () => done(client, "canvas_create", { title: "Shared" }))),
  );
  assert.equal(new Set(made.map((canvas) => canvas.id)).size, 1);
  assert.equal(made.filter((canvas) => !canvas.reused).length, 1);
  for (const client of clients) assert.match(await refused(client, "canvas_create"), /^Creation rate limit reached/);
  assert.deepEqual((await host.json("plan")).map((plan) => [plan.agentName, plan.steps.length]), [["Ada", 6], ["Grace", 6]]);
  const audit = (await host.tarvo("audit", "--json")).trim().split("\n").map((line) => JSON.parse(line));
  assert.equal(audit.filter((record) => record.client === info.name && record.agentName === "Ada").length > 0, true);
  const secrets = await Promise.all([host.home, ...homes].map(async (home) => (await host.credentials(home)).token));
  for (const secret of secrets) assert.ok(!JSON.stringify(audit).includes(secret));
  await Promise.all(clients.map((client) => client.close()));
  assert.equal(await host.stop(), 0);
});
