// Stands in for a coding agent's program: what a terminal session runs when an agent is launched. It speaks to TARVO as such
// a program does, through the bridge and with what its environment gives it, and leaves what it saw in a file of its home.

import { rename, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const client = new Client({ name: "second-agent", version: "1.0.0" });
await client.connect(new StdioClientTransport({ command: process.argv[2], args: [], env: process.env, stderr: "inherit" }));
const call = async (name, args = {}) => {
  const result = await client.callTool({ name, arguments: args });
  return { isError: result.isError === true, text: result.content[0].text, answer: result.structuredContent };
};

const seen = { directory: process.cwd(), session: process.env.TARVO_SESSION_ID };
seen.sessions = await call("session_list");
seen.own = await call("session_get", { sessionId: process.env.TARVO_SESSION_ID });
seen.worktrees = await call("worktree_list");
seen.renamed = await call("session_update", { sessionId: process.env.TARVO_SESSION_ID, title: "Second at work" });
seen.created = await call("agent_create", { name: "Third" });
await client.close();

const file = join(process.env.TARVO_AGENT_HOME, "seen.json");
await writeFile(`${file}.new`, JSON.stringify(seen));
await rename(`${file}.new`, file);
