// Vitals: one gauge for every value the game reports with a maximum beside it ("hp" with
// "maxhp"), and a line for the other numbers, redrawn on every GMCP "char.vitals".
const LOW_SHARE = 0.25;
const root = window.__korvathPlugins['builtin-vitals'].panelEl;

function el(tag, className, text) {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = String(text);
  return node;
}

function gauge(name, value, max) {
  const share = max > 0 ? Math.min(Math.max(value / max, 0), 1) : 0;
  const row = el('div', 'vitals-gauge');
  row.dataset.vital = name;
  if (share <= LOW_SHARE) row.classList.add('low');
  const label = el('div', 'vitals-label');
  label.append(el('span', 'vitals-name', name.toUpperCase()), el('span', 'vitals-amount', `${value} / ${max}`));
  const bar = el('div', 'vitals-bar');
  const fill = el('div', 'vitals-fill');
  fill.style.width = `${Math.round(share * 100)}%`;
  bar.appendChild(fill);
  row.append(label, bar);
  return row;
}

function draw(vitals) {
  if (!root) return;
  const gauges = root.querySelector('.vitals-gauges');
  const values = root.querySelector('.vitals-values');
  gauges.replaceChildren();
  values.replaceChildren();
  const numbers = Object.entries(vitals).filter(([, v]) => typeof v === 'number' && Number.isFinite(v));
  const byName = new Map(numbers);
  for (const [name, value] of numbers) {
    if (name.startsWith('max')) continue;
    if (byName.has(`max${name}`)) gauges.appendChild(gauge(name, value, byName.get(`max${name}`)));
    else values.appendChild(el('div', 'vitals-value', `${name}: ${value}`));
  }
  root.querySelector('.vitals-empty').hidden = numbers.length > 0;
}

// The latest value of every vital, merged from each message (a message may carry a few).
const vitals = {};

client.on('gmcp', ({ module, data }) => {
  if (module !== 'char.vitals' || !data || typeof data !== 'object' || Array.isArray(data)) return;
  Object.assign(vitals, data);
  draw(vitals);
});
