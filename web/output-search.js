// Find bar over the game output: marks every occurrence of the query in the shown lines, counts
// them and steps between them, starting at the most recent. A classic script run once while the
// page loads (the elements above it already exist); runs on the page's single script thread.
(() => {
  const SEARCH_DELAY_MS = 150;

  const bar = document.getElementById('output-search-bar');
  const field = document.getElementById('output-search-input');
  const counter = document.getElementById('output-search-count');
  const output = document.getElementById('game-output');

  let isOpen = false;
  let hits = [];
  let activeIndex = -1;
  let searchTimer = null;

  function updateCounter() {
    if (hits.length > 0) counter.textContent = `${activeIndex + 1} of ${hits.length}`;
    else counter.textContent = field.value ? 'No matches' : '';
  }

  function clearMarks() {
    const parents = new Set();
    for (const mark of output.querySelectorAll('mark.search-hit')) {
      parents.add(mark.parentNode);
      mark.replaceWith(document.createTextNode(mark.textContent));
    }
    for (const parent of parents) parent.normalize();
    hits = [];
    activeIndex = -1;
    counter.textContent = '';
  }

  // Lower-cases without changing the length, so indices in the result hold in the original.
  function lowerSameLength(text) {
    const lower = text.toLowerCase();
    if (lower.length === text.length) return lower;
    return Array.from(text, (c) => {
      const l = c.toLowerCase();
      return l.length === c.length ? l : c;
    }).join('');
  }

  function markTextNode(node, query) {
    const text = node.nodeValue;
    const lower = lowerSameLength(text);
    let at = lower.indexOf(query);
    if (at < 0) return;
    const pieces = document.createDocumentFragment();
    let from = 0;
    while (at >= 0) {
      if (at > from) pieces.appendChild(document.createTextNode(text.slice(from, at)));
      const mark = document.createElement('mark');
      mark.className = 'search-hit';
      mark.textContent = text.slice(at, at + query.length);
      pieces.appendChild(mark);
      hits.push(mark);
      from = at + query.length;
      at = lower.indexOf(query, from);
    }
    if (from < text.length) pieces.appendChild(document.createTextNode(text.slice(from)));
    node.replaceWith(pieces);
  }

  function search() {
    searchTimer = null;
    clearMarks();
    if (!field.value) return;
    const query = lowerSameLength(field.value);
    // The output view builds every line it holds back for later before the walk.
    output.dispatchEvent(new Event('build-lines'));
    for (const line of output.querySelectorAll('.game-line')) {
      const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
      const nodes = [];
      while (walker.nextNode()) nodes.push(walker.currentNode);
      for (const node of nodes) markTextNode(node, query);
    }
    if (hits.length > 0) activate(hits.length - 1);
    else updateCounter();
  }

  function activate(index) {
    for (const hit of hits) hit.classList.remove('search-hit-active');
    activeIndex = ((index % hits.length) + hits.length) % hits.length;
    const hit = hits[activeIndex];
    hit.classList.add('search-hit-active');
    const hitBox = hit.getBoundingClientRect();
    const outputBox = output.getBoundingClientRect();
    const top = output.scrollTop + hitBox.top - outputBox.top - (output.clientHeight - hitBox.height) / 2;
    // Tells the output view that this scroll is the player's, so it stops following new lines.
    output.dispatchEvent(new CustomEvent('player-scroll', { detail: { top } }));
    output.scrollTo({ top, behavior: 'smooth' });
    updateCounter();
  }

  function next() {
    if (hits.length > 0) activate(activeIndex + 1);
  }

  function previous() {
    if (hits.length > 0) activate(activeIndex - 1);
  }

  function open() {
    if (isOpen) {
      field.focus();
      field.select();
      return;
    }
    isOpen = true;
    bar.classList.remove('hidden');
    field.value = '';
    counter.textContent = '';
    field.focus();
  }

  function close() {
    if (!isOpen) return;
    isOpen = false;
    clearTimeout(searchTimer);
    searchTimer = null;
    bar.classList.add('hidden');
    clearMarks();
    document.getElementById('command-input').focus();
  }

  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && e.key === 'f') {
      e.preventDefault();
      open();
    } else if (e.key === 'Escape' && isOpen) {
      e.preventDefault();
      close();
    }
  });

  field.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      if (e.shiftKey) previous();
      else next();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close();
    }
  });

  field.addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(search, SEARCH_DELAY_MS);
  });

  document.getElementById('output-search-prev').addEventListener('click', previous);
  document.getElementById('output-search-next').addEventListener('click', next);
  document.getElementById('output-search-close').addEventListener('click', close);

  window.OutputSearch = { open, close };
})();
