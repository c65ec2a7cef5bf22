// The bridge protocol with the shell: request text, reply envelopes, channels.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18next } from "../i18n";
import { BridgeFailure, bridgeMessageLimit, bridgeUnavailableText, Channel, invoke, malformedReplyText } from "./bridge";
import { errorMessage } from "./errorMessage";

function installHandler(reply: (text: string) => unknown) {
  const postMessage = vi.fn(async (text: string) => reply(text));
  window.webkit = { messageHandlers: { pavix: { postMessage } } };
  return postMessage;
}

beforeEach(async () => {
  await i18next.changeLanguage("ja");
});

afterEach(() => {
  vi.restoreAllMocks();
  delete window.__pavixChannels;
});

describe("invoke", () => {
  it("posts one JSON text with the command name and its arguments, an empty object when none", async () => {
    const post = installHandler(() => '{"ok":null}');
    await invoke("lock_app");
    await invoke("verify_master_password", { password: "p\"w" });
    expect(post.mock.calls.map(([text]) => text)).toEqual([
      '{"cmd":"lock_app","args":{}}',
      '{"cmd":"verify_master_password","args":{"password":"p\\"w"}}',
    ]);
  });

  it.each([
    { reply: '{"ok":true}', answer: true },
    { reply: '{"ok":[{"id":"g","name":"n","columns":[],"rows":[]}]}', answer: [{ id: "g", name: "n", columns: [], rows: [] }] },
    { reply: '{"ok":null}', answer: null },
  ])("resolves with the answer of $reply", async ({ reply, answer }) => {
    installHandler(() => reply);
    await expect(invoke("x")).resolves.toEqual(answer);
  });

  it.each([
    { reply: '{"err":"パスワードが一致しません"}', rejection: "パスワードが一致しません" },
    { reply: '{"err":{"code":3}}', rejection: { code: 3 } },
  ])("rejects with exactly what $reply carries", async ({ reply, rejection }) => {
    installHandler(() => reply);
    await expect(invoke("x")).rejects.toEqual(rejection);
  });

  // The engine's and the envelope's failures are shown as a text of the tables, never as they are.
  it.each([
    { name: "a reply that is no JSON", reply: () => "not json", detail: malformedReplyText },
    { name: "an object that is no envelope", reply: () => '{"neither":1}', detail: malformedReplyText },
    { name: "a number", reply: () => "42", detail: malformedReplyText },
    { name: "a rejected post", reply: () => Promise.reject(new RangeError("Out of memory")), detail: "Out of memory" },
    {
      name: "a post that throws",
      reply: () => {
        throw new RangeError("Out of memory");
      },
      detail: "Out of memory",
    },
  ])("fails as the bridge on $name", async ({ reply, detail }) => {
    installHandler(reply);
    const failure = await invoke("x").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(BridgeFailure);
    expect((failure as BridgeFailure).message).toContain(detail);
    expect(errorMessage(failure)).toBe("エラーが発生しました");
  });

  it("fails as the bridge, without posting, on a message longer than it carries or one that cannot be written", async () => {
    const post = installHandler(() => '{"ok":null}');
    // Longer than this test runtime's own strings can be: only its length is looked at.
    const longest = { length: bridgeMessageLimit + 1 } as unknown as string;
    vi.spyOn(JSON, "stringify").mockReturnValueOnce(longest);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    for (const args of [{ rawContent: "sent whole" }, { cyclic }]) {
      const failure = await invoke("import_data", args).catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(BridgeFailure);
      expect(errorMessage(failure)).toBe("エラーが発生しました");
    }
    expect(post).not.toHaveBeenCalled();
  });

  it("rejects with a clear text outside the application window", async () => {
    delete window.webkit;
    await expect(invoke("get_settings")).rejects.toBe(bridgeUnavailableText);
  });
});

describe("Channel", () => {
  it("travels in the arguments as its token and receives what the native side delivers", async () => {
    const post = installHandler(() => '{"ok":null}');
    const received: unknown[] = [];
    const first = new Channel<unknown>();
    const second = new Channel<unknown>((message) => received.push(message));
    expect(second.id).not.toBe(first.id);

    await invoke("plugin:updater|download_and_install", { onEvent: second, rid: 7 });
    const sent = JSON.parse(post.mock.calls[0][0]);
    expect(sent).toEqual({
      cmd: "plugin:updater|download_and_install",
      args: { onEvent: `__CHANNEL__:${second.id}`, rid: 7 },
    });

    // The native side evaluates window.__pavixChannels[id].deliver(VALUE).
    window.__pavixChannels![second.id].deliver({ event: "Started", data: { contentLength: null } });
    window.__pavixChannels![second.id].deliver({ event: "Finished" });
    expect(received).toEqual([{ event: "Started", data: { contentLength: null } }, { event: "Finished" }]);

    second.close();
    expect(window.__pavixChannels![second.id]).toBeUndefined();
    expect(window.__pavixChannels![first.id]).toBe(first);
  });
});
