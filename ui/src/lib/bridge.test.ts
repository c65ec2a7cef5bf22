// The bridge protocol with the shell: request text, reply envelopes, channels.
import { afterEach, describe, expect, it, vi } from "vitest";
import { bridgeUnavailableText, Channel, invoke, malformedReplyText } from "./bridge";

function installHandler(reply: (text: string) => unknown) {
  const postMessage = vi.fn(async (text: string) => reply(text));
  window.webkit = { messageHandlers: { pavix: { postMessage } } };
  return postMessage;
}

afterEach(() => {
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
    { reply: "not json", rejection: malformedReplyText },
    { reply: '{"neither":1}', rejection: malformedReplyText },
    { reply: "42", rejection: malformedReplyText },
  ])("rejects with exactly what $reply carries", async ({ reply, rejection }) => {
    installHandler(() => reply);
    await expect(invoke("x")).rejects.toEqual(rejection);
  });

  it("passes on a rejection of the handler itself", async () => {
    installHandler(() => Promise.reject("handler gone"));
    await expect(invoke("x")).rejects.toBe("handler gone");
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
