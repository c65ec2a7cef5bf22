// The page's one road to the native side: a JSON request posted to the shell's
// "pavix" message handler, answered with a JSON envelope {"ok": ...} or {"err": ...}.

interface NativeHandler {
  postMessage(message: string): Promise<unknown>;
}

type ChannelRegistry = Record<number, { deliver(message: unknown): void }>;

declare global {
  interface Window {
    webkit?: { messageHandlers?: { pavix?: NativeHandler } };
    __pavixChannels?: ChannelRegistry;
  }
}

export const bridgeUnavailableText =
  "The native bridge is not available: this page must run inside the Pavix window";
export const malformedReplyText = "The native side sent a reply that is not a valid envelope";

// The engine delivers a script message only while it is shorter than 2^30 characters, the key
// that the shell's own script puts in front included; a longer one reaches the shell garbled.
export const bridgeMessageLimit = 2 ** 30 - 64 * 1024;

// The call did not travel between the page and the native side. Its message is for the console;
// the user is shown the text under textKey.
export class BridgeFailure extends Error {
  readonly textKey = "common.error";
}

const channelPrefix = "__CHANNEL__:";
let nextChannelId = 1;

function channelRegistry(): ChannelRegistry {
  if (!window.__pavixChannels) {
    window.__pavixChannels = {};
  }
  return window.__pavixChannels;
}

// A stream of messages from the native side for one call (updater progress).
// The native side delivers by evaluating window.__pavixChannels[id].deliver(value).
export class Channel<T> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage?: (message: T) => void) {
    this.id = nextChannelId++;
    this.onmessage = onmessage ?? (() => {});
    channelRegistry()[this.id] = this as Channel<unknown>;
  }

  deliver(message: T): void {
    this.onmessage(message);
  }

  close(): void {
    delete channelRegistry()[this.id];
  }

  toJSON(): string {
    return channelPrefix + this.id;
  }
}

function parseEnvelope(reply: unknown): { ok: unknown } | { err: unknown } | null {
  let value = reply;
  if (typeof reply === "string") {
    try {
      value = JSON.parse(reply);
    } catch {
      return null;
    }
  }
  if (value === null || typeof value !== "object") {
    return null;
  }
  if ("ok" in value) {
    return { ok: (value as { ok: unknown }).ok };
  }
  if ("err" in value) {
    return { err: (value as { err: unknown }).err };
  }
  return null;
}

// The engine's own failures (its "Out of memory" among them) never reach the user as they are.
function writeMessage(cmd: string, args: Record<string, unknown>): string {
  try {
    return JSON.stringify({ cmd, args });
  } catch (error) {
    throw new BridgeFailure(`the ${cmd} message could not be written: ${String(error)}`);
  }
}

// Resolves with the command's answer; rejects with the native error value itself,
// so the caller sees exactly the text the native side sent.
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = window.webkit?.messageHandlers?.pavix;
  if (!handler) {
    throw bridgeUnavailableText;
  }
  const message = writeMessage(cmd, args);
  if (message.length > bridgeMessageLimit) {
    throw new BridgeFailure(`the ${cmd} message of ${message.length} characters is more than the bridge carries`);
  }
  let reply: unknown;
  try {
    reply = await handler.postMessage(message);
  } catch (error) {
    throw new BridgeFailure(`the ${cmd} message did not reach the native side: ${String(error)}`);
  }
  const envelope = parseEnvelope(reply);
  if (envelope === null) {
    throw new BridgeFailure(malformedReplyText);
  }
  if ("err" in envelope) {
    throw envelope.err;
  }
  return envelope.ok as T;
}
