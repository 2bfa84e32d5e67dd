// Reading the rule editors' number fields. A field's whole text must be a number of the field's
// kind: nothing is read from a prefix, so "2.5" in a whole-number field is refused rather than
// read as 2. An empty field gives the field's default; an explicit 0 stays 0. Pure; any thread.

const WHOLE = /^-?\d+$/;
// The number input's own grammar, plus a trailing point ("5.").
const DECIMAL = /^-?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

// `field`: {label, fallback, whole, min, max}. `whole` asks for a whole number; `min` (when set)
// is the least value allowed and `max` the largest (whole numbers are kept within the range a
// page number holds exactly). Answers {value} or {error} with a sentence for the player.
export function readNumberField(text, field) {
  const { label, fallback, whole = false, min, max } = field;
  const trimmed = String(text ?? '').trim();
  if (trimmed === '') return { value: fallback };
  if (!(whole ? WHOLE : DECIMAL).test(trimmed)) {
    return { error: whole ? `${label} must be a whole number.` : `${label} must be a number.` };
  }
  // -0 is written as 0.
  const value = Number(trimmed) + 0;
  if (!Number.isFinite(value)) return { error: `${label} is out of range.` };
  if (min === 0 && value < 0) return { error: `${label} cannot be negative.` };
  if (min !== undefined && value < min) return { error: `${label} must be at least ${min}.` };
  const limit = whole ? Math.min(max ?? Number.MAX_SAFE_INTEGER, Number.MAX_SAFE_INTEGER) : max;
  if (limit !== undefined && value > limit) return { error: `${label} must be at most ${limit}.` };
  return { value };
}

// The text a number field shows for a stored value: the default for an absent one.
export function numberFieldText(stored, fallback) {
  return String(typeof stored === 'number' && Number.isFinite(stored) ? stored : fallback);
}
