// The information file as text: the reader's rows of the file (code page
// 437 characters, the colours of its colour codes) in HTML that a screen
// reader reads, a search finds and a finger zooms.  The file's rules are
// the reader's: a colour code is byte AAh and three bytes of a decimal
// number (its low 8 bits are the attribute), a tab is four blanks, CR LF
// ends a line, Ctrl-Z ends the file.
'use strict';

const qb7text = (() => {
  // Code page 437 in Unicode: the PC's glyphs for the control bytes too.
  const cp437 = '\u00a0\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c' +
    '\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc' +
    Array.from({length: 95}, (_, i) => String.fromCharCode(32 + i)).join('') + '\u2302' +
    '\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5' +
    '\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192' +
    '\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb' +
    '\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510' +
    '\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567' +
    '\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580' +
    '\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229' +
    '\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0';
  // The text mode's sixteen colours; dark grey a little lighter, so that
  // its lines are legible on black to all (4.7:1, not 2.9:1).
  const colours = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
                   '#777777', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];

  // The number a colour code's three bytes spell, as the reader reads it.
  function codeNumber(bytes) {
    let at = 0;
    while (at < bytes.length && (bytes[at] === 0x20 || bytes[at] === 0x09)) ++at;
    let sign = 1;
    if (bytes[at] === 0x2b || bytes[at] === 0x2d) sign = bytes[at++] === 0x2d ? -1 : 1;
    let value = 0;
    for (; at < bytes.length && bytes[at] >= 0x30 && bytes[at] <= 0x39; ++at) value = value * 10 + bytes[at] - 0x30;
    return (sign * value) & 0xff;
  }

  // The file's lines: each a list of runs {text, attribute}, and the
  // attribute its blank rest of the row takes.
  function lines(bytes) {
    const result = [];
    let attribute = 0x07, runs = [], text = '';
    const flush = () => { if (text) runs.push({text, attribute}); text = ''; };
    for (let i = 0; i < bytes.length; ++i) {
      const b = bytes[i];
      if (b === 0x1a) break;
      if (b === 0x0d && bytes[i + 1] === 0x0a) continue;
      if (b === 0x0a) {
        flush();
        result.push({runs, attribute});
        runs = [];
      } else if (b === 0xaa) {
        const code = codeNumber(bytes.subarray(i + 1, i + 4));
        i += 3;
        if (code !== attribute) { flush(); attribute = code; }
      } else {
        text += b === 0x09 ? '    ' : cp437[b];
      }
    }
    flush();
    if (runs.length) result.push({runs, attribute});
    return result;
  }

  // The lines into `box`: a block each, a span each run of one colour.
  function show(box, bytes) {
    box.textContent = '';
    for (const line of lines(bytes)) {
      const row = document.createElement('div');
      const rest = (line.attribute >> 4) & 7;
      if (rest) row.style.backgroundColor = colours[rest];
      for (const run of line.runs) {
        const span = document.createElement('span');
        span.textContent = run.text;
        span.style.color = colours[run.attribute & 15];
        const background = (run.attribute >> 4) & 7;
        if (background) span.style.backgroundColor = colours[background];
        row.appendChild(span);
      }
      if (!line.runs.length) row.textContent = '\n';
      box.appendChild(row);
    }
  }

  return {lines, show, cp437};
})();
