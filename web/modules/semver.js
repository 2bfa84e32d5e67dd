// Version texts compared the way plugins and the community catalogue order them. Pure.

const numberPart = (text) => (/^\d+$/.test(text ?? '') ? Number(text) : 0);

// -1, 0 or 1: each text (absent counts as "0.0.0") split at "." with its first three parts
// read as numbers, a missing or non-numeric part counting 0; later parts are ignored.
export function compareSemver(a, b) {
  const parts = (v) => String(v ?? '0.0.0').split('.');
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < 3; i += 1) {
    const x = numberPart(pa[i]);
    const y = numberPart(pb[i]);
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

// Whether `version` of plugin `id` is newer than its installed copy; `installed` maps plugin
// ids to installed versions.
export function hasUpdate(installed, id, version) {
  const have = Object.hasOwn(installed, id) ? installed[id] : undefined;
  return typeof have === 'string' && compareSemver(have, version) < 0;
}
