// Pure helpers of the plugin host: maps keyed by outside text, version comparison, stylesheet
// scoping, attribute selectors and the wrapper of a plugin's main script. No page access; any
// thread.

// A map from text keys to values that behaves as a plain object for its readers (property
// access, `in`, Object.keys/entries, for...in) but has no prototype, so keys such as
// "__proto__" or "toString" are ordinary keys, and walks in the order keys were first added:
// an integer-like key such as "42" keeps its place instead of moving to the front. Storing
// under a present key keeps its place; deleting drops it. `changed`, when given, is called after
// every store and delete, however it was made.
export function orderedMap(changed = () => {}) {
  const order = [];
  const target = Object.create(null);
  return new Proxy(target, {
    set(obj, key, value) {
      if (typeof key === 'string' && !Object.hasOwn(obj, key)) order.push(key);
      obj[key] = value;
      changed();
      return true;
    },
    defineProperty(obj, key, descriptor) {
      if (typeof key === 'string' && !Object.hasOwn(obj, key)) order.push(key);
      const done = Reflect.defineProperty(obj, key, descriptor);
      changed();
      return done;
    },
    deleteProperty(obj, key) {
      const at = order.indexOf(key);
      if (at >= 0) order.splice(at, 1);
      const done = Reflect.deleteProperty(obj, key);
      changed();
      return done;
    },
    ownKeys(obj) {
      return [...order, ...Reflect.ownKeys(obj).filter((key) => typeof key !== 'string')];
    },
  });
}

// The value stored under `key` itself, never one inherited; undefined when absent.
export function ownValue(map, key) {
  return map && Object.hasOwn(map, key) ? map[key] : undefined;
}

// The list stored under `key`, made empty on first use.
export function listUnder(map, key) {
  let list = ownValue(map, key);
  if (!Array.isArray(list)) {
    list = [];
    map[key] = list;
  }
  return list;
}

// A text as a CSS string in double quotes: quotes, backslashes and control characters escaped,
// so an id with quotes or "]" matches itself exactly inside an attribute selector.
export function cssString(text) {
  return `"${String(text).replace(/["\\]|[\u0000-\u001f\u007f]/g, (c) => (
    c === '"' || c === '\\' ? `\\${c}` : `\\${c.charCodeAt(0).toString(16)} `
  ))}"`;
}

// The selector of elements whose attribute `name` holds exactly `value`.
export function attrSelector(name, value) {
  return `[${name}=${cssString(value)}]`;
}

// Prefixes every selector of a stylesheet with the plugin's [data-plugin="id"], so its rules
// reach only elements inside the plugin's own marked elements. Declarations stay as they are;
// at-rule preludes are prefixed like selectors too.
export function scopeCss(css, pluginId) {
  const prefix = attrSelector('data-plugin', pluginId);
  return String(css).replace(/([^{}]+)\{/g, (_, selectors) => {
    const scoped = selectors.split(',').map((piece) => `${prefix} ${piece.trim()}`);
    return `${scoped.join(', ')} {`;
  });
}

// A plugin's main script as it runs: inside a function given the plugin's client, so that its
// top-level declarations stay its own.
export function wrapPluginScript(pluginId, text) {
  return `(function(client) {\n${text}\n})(window.__korvathPlugins[${JSON.stringify(pluginId)}].client);`;
}
