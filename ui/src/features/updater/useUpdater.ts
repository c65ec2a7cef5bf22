// Placeholder until the screens are committed; the owner replaces this whole file.
import type { UpdateOffer } from "./types";

export function useUpdater(): { update: UpdateOffer | null; dismiss: () => void } {
  return { update: null, dismiss: () => {} };
}
