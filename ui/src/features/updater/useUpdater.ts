// One update check per page life, and the dismissal that releases the offer on the native side.
import { useCallback, useEffect, useRef, useState } from "react";
import { consolePrefixes } from "../../i18n/fixedTexts";
import { invoke } from "../../lib/bridge";
import type { UpdateOffer } from "./types";

export function useUpdater(): { update: UpdateOffer | null; dismiss: () => void } {
  const [found, setFound] = useState<UpdateOffer | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const foundRef = useRef<UpdateOffer | null>(null);
  const checked = useRef(false);
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    // A remounted effect (strict mode) must not ask a second time.
    if (!checked.current) {
      checked.current = true;
      invoke<UpdateOffer | null>("plugin:updater|check", {}).then(
        (answer) => {
          if (answer !== null && typeof answer === "object" && mounted.current) {
            foundRef.current = answer;
            setFound(answer);
          }
        },
        (error: unknown) => {
          console.debug(consolePrefixes.updateCheckSkipped, error);
        },
      );
    }
    return () => {
      mounted.current = false;
    };
  }, []);

  const dismiss = useCallback(() => {
    const offer = foundRef.current;
    if (offer) {
      invoke("plugin:resources|close", { rid: offer.rid }).catch(() => {});
    }
    setDismissed(true);
  }, []);

  return { update: dismissed ? null : found, dismiss };
}
