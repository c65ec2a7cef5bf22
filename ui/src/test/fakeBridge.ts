// A stand-in for the shell's "pavix" message handler: records every call and answers
// with the same envelopes the native side sends.
import type { Channel } from "../lib/bridge";

export interface BridgeCall {
  cmd: string;
  args: Record<string, unknown>;
}

// A handler answers a call: return the answer, or throw the error value to reject.
export type CommandHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeBridge {
  calls: BridgeCall[];
  callsTo(cmd: string): BridgeCall[];
  on(cmd: string, handler: CommandHandler): void;
  // Holds the next call to cmd until the test settles it.
  hold(cmd: string): { resolve(answer?: unknown): void; reject(error: unknown): void };
  deliver(channelToken: string, message: unknown): void;
}

export function installFakeBridge(handlers: Record<string, CommandHandler> = {}): FakeBridge {
  const table = new Map<string, CommandHandler>(Object.entries(handlers));
  const calls: BridgeCall[] = [];

  const postMessage = async (text: string): Promise<string> => {
    const { cmd, args } = JSON.parse(text) as BridgeCall;
    calls.push({ cmd, args });
    const handler = table.get(cmd);
    if (!handler) {
      return JSON.stringify({ err: `unknown command ${cmd}` });
    }
    try {
      const answer = await handler(args);
      return JSON.stringify({ ok: answer === undefined ? null : answer });
    } catch (error) {
      return JSON.stringify({ err: error });
    }
  };

  window.webkit = { messageHandlers: { pavix: { postMessage } } };

  return {
    calls,
    callsTo: (cmd) => calls.filter((call) => call.cmd === cmd),
    on: (cmd, handler) => {
      table.set(cmd, handler);
    },
    hold: (cmd) => {
      let settle: { resolve(answer?: unknown): void; reject(error: unknown): void } = {
        resolve: () => {},
        reject: () => {},
      };
      const previous = table.get(cmd);
      table.set(
        cmd,
        () =>
          new Promise((resolve, reject) => {
            settle = { resolve, reject };
            if (previous) {
              table.set(cmd, previous);
            }
          }),
      );
      return {
        resolve: (answer) => settle.resolve(answer),
        reject: (error) => settle.reject(error),
      };
    },
    deliver: (channelToken, message) => {
      const id = Number(channelToken.replace("__CHANNEL__:", ""));
      const channel = window.__pavixChannels?.[id] as Channel<unknown> | undefined;
      channel?.deliver(message);
    },
  };
}
