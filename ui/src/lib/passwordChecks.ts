// The page's checks of a new master password, in the order their toasts are shown.
// Lengths are in UTF-16 code units, so a character outside the BMP counts as two.

export const minimumPasswordLength = 4;

export type PasswordProblem = "auth.passwordRequired" | "auth.passwordLength" | "auth.passwordMismatch";

export function newPasswordProblem(password: string, confirmation: string): PasswordProblem | null {
  if (password === "") {
    return "auth.passwordRequired";
  }
  if (password.length < minimumPasswordLength) {
    return "auth.passwordLength";
  }
  // Exact comparison: nothing is trimmed or normalised.
  if (password !== confirmation) {
    return "auth.passwordMismatch";
  }
  return null;
}

// A restore needs a chosen backup file, then the password it was sealed with.
export function restoreProblem(fileContent: string, password: string): "backup.selectFile" | "auth.passwordRequired" | null {
  if (fileContent === "") {
    return "backup.selectFile";
  }
  return password === "" ? "auth.passwordRequired" : null;
}
