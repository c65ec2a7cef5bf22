// The native side's display text of a command refused for want of an unlocked session: the
// vault was locked, or another window on the same vault has written it since this one read it.
export const sessionInvalidText = "認証セッションが無効またはロックされています";
