// Offers a text to the user as a file download and waits for the shell to tell how it ended:
// the saved file's full path, or why nothing was saved and into which folder.
import { Channel, invoke } from "../../lib/bridge";
import { backupContentType } from "./backupTexts";

// A download the shell never told of has no reason of the system's: the page words that one.
export type DownloadOutcome =
  | { saved: true; path: string }
  | { saved: false; reason: string; folder: string }
  | { saved: false; timedOut: true; folder: string };

type DownloadEvent =
  | { event: "Finished"; data: { path: string } }
  | { event: "Failed"; data: { reason: string; folder: string } };

// A download the shell never ends counts as failed.
export const downloadTimeoutMs = 60_000;

export async function saveDownload(text: string, fileName: string): Promise<DownloadOutcome> {
  const address = URL.createObjectURL(new Blob([text], { type: backupContentType }));
  let settle: (outcome: DownloadOutcome) => void = () => {};
  const ended = new Promise<DownloadOutcome>((resolve) => {
    settle = resolve;
  });
  const channel = new Channel<DownloadEvent>((message) =>
    settle(
      message.event === "Finished"
        ? { saved: true, path: message.data.path }
        : { saved: false, reason: message.data.reason, folder: message.data.folder },
    ),
  );
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    // Asked before the click, so that the shell knows the download as the page's when it starts
    // (and starts it as a download of its own, under this name).
    const { folder } = await invoke<{ folder: string }>("plugin:event|listen", {
      event: "download-ended",
      url: address,
      handler: channel,
      fileName,
    });
    timer = setTimeout(() => settle({ saved: false, timedOut: true, folder }), downloadTimeoutMs);
    const link = document.createElement("a");
    link.href = address;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    return await ended;
  } finally {
    clearTimeout(timer);
    channel.close();
    URL.revokeObjectURL(address);
  }
}
