// Building page elements from text. Texts always become text nodes, so text from the game, a
// rule or a plugin never becomes markup. The page's single script thread.

// Properties that would parse their value as markup.
const MARKUP_PROPERTIES = new Set(['innerHTML', 'outerHTML', 'srcdoc']);

// A new `tag` element. `props` are set as properties of the element (`className`, `id`, `title`,
// `type`, `value`, ...), except `dataset` (an object of data-* values) and `attrs` (an object of
// attributes). Each child is a node, or a text that becomes a text node; null and undefined are
// left out.
export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (MARKUP_PROPERTIES.has(key)) throw new TypeError(`el() sets no ${key}: build children instead`);
    if (key === 'dataset') Object.assign(node.dataset, value);
    else if (key === 'attrs') for (const [name, text] of Object.entries(value)) node.setAttribute(name, String(text));
    else node[key] = value;
  }
  for (const child of children) {
    if (child === null || child === undefined) continue;
    node.appendChild(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

// Input elements of any type, lists and text areas: where keys are the element's own.
export function isTextField(element) {
  return Boolean(element) && ['INPUT', 'SELECT', 'TEXTAREA'].includes(element.tagName);
}
