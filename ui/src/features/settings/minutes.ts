// The inactivity minutes typed in the settings: the leading whole number of the text,
// taken only from 1 to 59.

export const minimumMinutes = 1;
export const maximumMinutes = 59;

// Optional white space, an optional sign, then digits up to the first non-digit.
const leadingInteger = /^\s*([+-]?\d+)/;

export function parseMinutes(text: string): number | null {
  const match = leadingInteger.exec(text);
  if (match === null) {
    return null;
  }
  const minutes = Number(match[1]);
  return minutes >= minimumMinutes && minutes <= maximumMinutes ? minutes : null;
}
