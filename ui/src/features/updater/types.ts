// Placeholder until the screens are committed; the owner replaces this whole file.
export interface UpdateOffer {
  rid: number;
  version: string;
  currentVersion: string;
  body?: string | null;
  date?: string | null;
  rawJson?: unknown;
}
