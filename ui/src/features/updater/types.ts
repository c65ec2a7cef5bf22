// The update offer as the updater plugin answers a check, and the progress messages of one
// download as they arrive on its channel.

export interface UpdateOffer {
  rid: number;
  version: string;
  currentVersion: string;
  body?: string | null;
  date?: string | null;
  rawJson?: unknown;
}

export type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

export type UpdateStatus = "idle" | "downloading" | "installing" | "restarting" | "error";
