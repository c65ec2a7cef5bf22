// The offer of a newer version: release notes, download and install with progress, then the
// restart. While it runs the dialog cannot be closed.
import { AlertCircleIcon, DownloadIcon, Loader2Icon, SparklesIcon } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../../components/ui/dialog";
import { Channel, invoke } from "../../lib/bridge";
import { errorMessage } from "../../lib/errorMessage";
import { downloadPercentage } from "./progress";
import type { DownloadEvent, UpdateOffer, UpdateStatus } from "./types";

export interface UpdateDialogProps {
  open: boolean;
  update: UpdateOffer | null;
  onClose: () => void;
}

const busyStatuses: readonly UpdateStatus[] = ["downloading", "installing", "restarting"];

export function UpdateDialog({ open, update, onClose }: UpdateDialogProps) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<UpdateStatus>("idle");
  const [progress, setProgress] = useState(0);
  const [error, setError] = useState<string | null>(null);

  if (!update) {
    return null;
  }
  const offer = update;
  const busy = busyStatuses.includes(status);

  async function install() {
    setStatus("downloading");
    setError(null);
    setProgress(0);
    let downloaded = 0;
    let total = 0;
    const channel = new Channel<DownloadEvent>((message) => {
      switch (message.event) {
        case "Started":
          total = message.data?.contentLength ?? 0;
          break;
        case "Progress":
          downloaded += message.data.chunkLength;
          if (total > 0) {
            setProgress(downloadPercentage(downloaded, total));
          }
          break;
        case "Finished":
          setProgress(100);
          setStatus("installing");
          break;
      }
    });
    try {
      await invoke("plugin:updater|download_and_install", { onEvent: channel, rid: offer.rid });
      setStatus("restarting");
      await invoke("relaunch_app", {});
    } catch (caught) {
      setStatus("error");
      setError(errorMessage(caught));
    } finally {
      channel.close();
    }
  }

  const onOpenChange = (next: boolean) => {
    if (!next && !busy) {
      onClose();
    }
  };
  const blockWhileBusy = (event: Event) => {
    if (busy) {
      event.preventDefault();
    }
  };

  const phase =
    status === "downloading"
      ? t("updater.dialog.downloading", { progress })
      : status === "installing"
        ? t("updater.dialog.installing")
        : t("updater.dialog.restarting");

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        className="sm:max-w-md"
        showCloseButton={!busy}
        onEscapeKeyDown={blockWhileBusy}
        onInteractOutside={blockWhileBusy}
      >
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <SparklesIcon className="size-5 text-primary" aria-hidden="true" />
            {t("updater.dialog.title")}
          </DialogTitle>
          <DialogDescription>{t("updater.dialog.description", { version: offer.version })}</DialogDescription>
          <p className="text-xs text-muted-foreground">
            {t("updater.dialog.current_version", { version: offer.currentVersion })}
          </p>
        </DialogHeader>

        {typeof offer.body === "string" && offer.body !== "" && (
          <div className="space-y-1.5">
            <p className="text-xs font-medium text-muted-foreground">{t("updater.dialog.release_notes")}</p>
            <div
              data-testid="update-release-notes"
              className="max-h-40 overflow-y-auto rounded-md border bg-muted/30 p-2.5 font-mono text-xs whitespace-pre-wrap text-foreground"
            >
              {offer.body}
            </div>
          </div>
        )}

        {busy && (
          <div className="space-y-2">
            <div className="flex items-center justify-between text-xs text-muted-foreground">
              <span>{phase}</span>
              <Loader2Icon className="size-3.5 animate-spin text-primary" aria-hidden="true" />
            </div>
            <div
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={progress}
              className="h-1.5 w-full overflow-hidden rounded-full bg-secondary"
            >
              <div className="h-full bg-primary transition-all duration-300" style={{ width: `${progress}%` }} />
            </div>
          </div>
        )}

        {status === "error" && error !== null && (
          <div
            role="alert"
            className="flex items-start gap-2 rounded-md border border-destructive/30 bg-destructive/10 p-2.5 text-xs text-destructive"
          >
            <AlertCircleIcon className="size-4 shrink-0" aria-hidden="true" />
            <span>{t("updater.dialog.error", { error })}</span>
          </div>
        )}

        <DialogFooter>
          {status === "idle" && (
            <>
              <Button variant="outline" onClick={onClose}>
                {t("updater.dialog.later")}
              </Button>
              <Button onClick={() => void install()}>
                <DownloadIcon aria-hidden="true" />
                {t("updater.dialog.update_now")}
              </Button>
            </>
          )}
          {status === "error" && (
            <>
              <Button variant="outline" onClick={onClose}>
                {t("updater.dialog.close")}
              </Button>
              <Button onClick={() => void install()}>{t("updater.dialog.retry")}</Button>
            </>
          )}
          {busy && (
            <Button variant="outline" disabled>
              <Loader2Icon className="animate-spin" aria-hidden="true" />
              {t("updater.dialog.installing")}
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
