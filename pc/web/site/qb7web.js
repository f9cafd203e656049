// The web page's side of the stand-in PC: the canvas, the keys, the sound,
// the settings from the page's address, and the start of the program once
// its data files are in place.  pc/web/*.cpp call into `page`.
'use strict';

const root = document.getElementById('pc');
const program = root.dataset.program;
const canvas = document.getElementById('canvas');
const screenBox = document.getElementById('screen');
const stage = document.getElementById('stage');  // what full screen shows: the screen and the captions
const startButton = document.getElementById('start');
const messageBox = document.getElementById('message');
const picturesBox = document.getElementById('pictures');
// What the screen is drawn into: where the browser has them, an
// OffscreenCanvas that the canvas shows, whose pictures go to the display
// without a frame of the page's own (no commit of the page's layers a
// picture); else the canvas itself.
const surface = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;

// The languages of the menus (keys 1 to 4, the intro's -l0 to -l3) and of
// the information files.
const languages = [
  {key: '1', file: 'eus', lang: 'eu'}, {key: '2', file: 'esp', lang: 'es'},
  {key: '3', file: 'fra', lang: 'fr'}, {key: '4', file: 'eng', lang: 'en'},
];

// The language chosen: the page's, and the intro's link to the
// information file its last scene names.
function chooseLanguage(language) {
  if (!language) return;
  page.language = language;
  document.documentElement.lang = language.lang;
  const link = document.getElementById('information');
  if (link) {
    link.href = 'telvaro.html?text=' + language.file;
    link.hreflang = language.lang;
    link.textContent = 'The information file QB7_' + language.file.toUpperCase() + '.NFO as text';
  }
}

// What the page says: the settings message, a file that did not load, a
// program that ended with an error.  Kept in `page.messages` for a look.
function say(text, error) {
  messageBox.hidden = false;
  messageBox.textContent += (messageBox.textContent ? '\n' : '') + text;
  if (error) messageBox.classList.add('error');
  // The screen fills the window's height: the message is below it.
  messageBox.scrollIntoView({block: 'nearest'});
  page.messages.push(text);
}

// The PC_KEYS name of each key of the page (KeyboardEvent.code).
const keyNames = {
  Escape: 'esc', Enter: 'enter', NumpadEnter: 'kpenter', Space: 'space', Tab: 'tab', Backspace: 'backspace',
  ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right', Home: 'home', End: 'end',
  PageUp: 'pgup', PageDown: 'pgdn', Insert: 'insert', Delete: 'delete',
  ShiftLeft: 'shift', ShiftRight: 'rshift', ControlLeft: 'ctrl', ControlRight: 'rctrl', AltLeft: 'alt',
  AltRight: 'ralt', CapsLock: 'capslock', NumLock: 'numlock', ScrollLock: 'scrolllock',
  Minus: 'minus', Equal: 'equals', BracketLeft: 'lbracket', BracketRight: 'rbracket', Semicolon: 'semicolon',
  Quote: 'quote', Backquote: 'backquote', Backslash: 'backslash', Comma: 'comma', Period: 'period',
  Slash: 'slash', NumpadMultiply: 'kpstar', NumpadSubtract: 'kpminus', NumpadAdd: 'kpplus',
  NumpadDecimal: 'kpperiod', NumpadDivide: 'kpslash',
};
for (let i = 1; i <= 12; ++i) keyNames['F' + i] = 'f' + i;
for (let i = 0; i <= 9; ++i) { keyNames['Digit' + i] = String(i); keyNames['Numpad' + i] = 'kp' + i; }
for (let c = 65; c <= 90; ++c) keyNames['Key' + String.fromCharCode(c)] = String.fromCharCode(c + 32);

const page = {
  frames: 0,          // pictures drawn into the canvas (a refresh like the last is not)
  firstPicture: null, // when the first was, in performance.now() time
  allLoaded: null,    // when the last data file was in
  messages: [],
  output: [],         // the lines the stand-in PC wrote to standard output
  pictures: {},       // PC_SHOT pictures by file name: PNG data URLs
  status: null,       // the program's exit status once it ended
  keys: [],           // key events not yet taken by the machine
  held: new Set(),
  module: null,
  captions: null,     // the intro's, which follow its pictures (qb7captions.js)
  context2d: surface.getContext('2d', {alpha: false}),

  // The program refreshes at 70 Hz, the browser paints at its own rate.
  // An OffscreenCanvas takes each picture at once and hands the display
  // the newest at its pace; into the canvas itself the newest picture waits
  // for the page's next paint, one a paint.  Both from the program's memory
  // (R, G, B, A bytes at `address`).
  image: null,
  shown: null,
  unpainted: false,
  show(address, width, height) {
    if (this.captions) this.captions.update();
    this.shown = {address, width, height};
    if (this.unpainted) return;
    this.unpainted = true;
    if (surface === canvas) requestAnimationFrame(() => this.paint());
    else this.paint();
  },
  paint() {
    if (!this.unpainted) return;
    this.unpainted = false;
    // The image is a view of the memory, not a copy; memory that grew is
    // a new buffer.
    const {address, width, height} = this.shown;
    const buffer = this.module.HEAPU8.buffer;
    const data = this.image && this.image.data;
    if (!data || data.buffer !== buffer || data.byteOffset !== address || this.image.width !== width ||
        this.image.height !== height)
      this.image = new ImageData(new Uint8ClampedArray(buffer, address, width * height * 4), width, height);
    if (surface.width !== this.image.width || surface.height !== this.image.height) {
      surface.width = this.image.width;
      surface.height = this.image.height;
    }
    this.context2d.putImageData(this.image, 0, 0);
    if (this.frames++ === 0) {
      this.firstPicture = performance.now();
      loadingBox.classList.add('aside');
      this.fetchData();
    }
  },

  // The data files still on their way (by DOS name in lower case, with
  // slashes), and their fetch, started by the program's first picture or
  // its first open, whichever comes first.
  coming: new Set(),
  fetchData() {},
  fileComing(name) {
    this.fetchData();
    const info = /^qb7_(\w+)\.txt$/.exec(dosKey(name));
    if (info) chooseLanguage(languages.find((l) => l.file === info[1]));
    return this.coming.has(dosKey(name));
  },
  language: null,

  // After the program: no sound, no painting.
  rest() {
    this.paint();
    if (this.audio && this.audio.state !== 'closed') this.audio.close();
  },

  takeKey() { return this.keys.shift() || null; },
  key(name, down) {
    if (!this.module) return;  // before the start, keys go nowhere
    if (down) this.held.add(name); else if (!this.held.delete(name)) return;
    // The menus take 1 to 4 alone, and before any other key.
    if (down && !this.language) chooseLanguage(languages.find((l) => l.key === name));
    this.keys.push({name, down});
    if (this.wake) this.wake();
  },
  // The machine at rest sleeps until a key event or `milliseconds`.
  wake: null,
  idle(milliseconds) {
    if (this.keys.length) return Promise.resolve();
    return new Promise((resolve) => {
      const timer = setTimeout(() => this.wake(), milliseconds);
      this.wake = () => { clearTimeout(timer); this.wake = null; resolve(); };
    });
  },

  async picture(path, width, height) {
    this.paint();  // the picture is the one just shown
    if (surface.width !== width || surface.height !== height) return false;
    const name = path.replace(/^.*\//, '');
    const blob = await (surface.convertToBlob ? surface.convertToBlob() : new Promise((r) => surface.toBlob(r)));
    const url = await new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.readAsDataURL(blob);
    });
    this.pictures[name] = url;
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = name;
    picturesBox.hidden = false;
    picturesBox.appendChild(link);
    return true;
  },

  // Sound: chunks of the mix queued on the audio context's timeline.
  audio: null,
  audioChannels: 2,
  audioRate: 44100,
  audioOpen(rate, channels) {
    if (!this.audio) return false;
    this.audioRate = rate;
    this.audioChannels = channels;
    this.audio.resume();
    return true;
  },
  audioClose() { if (this.audio.state !== 'closed') this.audio.suspend(); },
  audioStart() {
    this.audioStartTime = this.audio.currentTime + 0.05;
    this.audioNext = this.audioStartTime;
    this.audioSources = new Set();
    this.audioPlaying = true;
  },
  audioStop() {
    this.audioPlaying = false;
    for (const source of this.audioSources) source.stop();
    this.audioSources.clear();
  },
  audioAhead() { return this.audioPlaying ? this.audioNext - this.audio.currentTime : 1; },
  audioQueue(samples, frames) {
    const now = this.audio.currentTime;
    if (this.audioNext < now + 0.01) {
      // Fell behind (the page was busy): what is heard starts later.
      const gap = now + 0.01 - this.audioNext;
      this.audioStartTime += gap;
      this.audioNext += gap;
    }
    const channels = this.audioChannels;
    const buffer = this.audio.createBuffer(channels, frames, this.audioRate);
    for (let c = 0; c < channels; ++c) {
      const out = buffer.getChannelData(c);
      for (let i = 0; i < frames; ++i) out[i] = samples[i * channels + c] / 32768;
    }
    const source = this.audio.createBufferSource();
    source.buffer = buffer;
    source.connect(this.audio.destination);
    source.onended = () => this.audioSources.delete(source);
    source.start(this.audioNext);
    this.audioSources.add(source);
    this.audioNext += frames / this.audioRate;
  },
  audioHeard() {
    if (!this.audioPlaying) return 0;
    const latency = this.audio.outputLatency || 0;
    return (this.audio.currentTime - latency - this.audioStartTime) * this.audioRate;
  },

  // For a look from outside: the music heard, in seconds and as position.
  musicSeconds() { return this.module ? this.module._web_musicTimer() / 65536 : 0; },
  musicPosition() { return this.module ? this.module._web_musicPosition() : -1; },
  refreshes() { return this.module ? this.module._web_refreshes() : 0; },
};
window.qb7 = page;

// The settings from the page's address: PC_* as the environment would
// have them, args as the command line.
const query = new URLSearchParams(location.search);
const settings = {};
for (const [name, value] of query) if (name.startsWith('PC_')) settings[name] = value;
const args = (query.get('args') || '').split(/\s+/).filter(Boolean);
for (const arg of args) if (/^-l[0-3]$/.test(arg)) chooseLanguage(languages[Number(arg[2])]);

function keyEvent(event, down) {
  if (down && event.altKey && event.code === 'Enter') {
    event.preventDefault();
    toggleFullscreen();
    return;
  }
  if (down && event.altKey && event.code === 'KeyC' && page.captions) {
    event.preventDefault();
    page.captions.toggle();
    return;
  }
  const name = keyNames[event.code];
  if (!name || !page.module) return;
  event.preventDefault();
  page.key(name, down);
}
document.addEventListener('keydown', (e) => keyEvent(e, true));
document.addEventListener('keyup', (e) => keyEvent(e, false));
// Keys held when the page loses the keyboard are let go.
window.addEventListener('blur', () => { for (const name of [...page.held]) page.key(name, false); });

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (stage.requestFullscreen) stage.requestFullscreen();
}
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

// On a touch screen, the keys the programs ask for.
function addTouchKeys() {
  const box = document.getElementById('keys');
  const menu = [['1', '1'], ['2', '2'], ['3', '3'], ['4', '4'], ['Esc', 'esc'], ['Enter', 'enter']];
  const keys = menu.concat(program === 'telvaro' ?
    [['\u2191', 'up'], ['\u2193', 'down'], ['PgUp', 'pgup'], ['PgDn', 'pgdn'], ['Home', 'home'], ['End', 'end'],
     ['S', 's'], ['I', 'i']] :
    [['\u2191', 'up'], ['\u2193', 'down'], ['\u2190', 'left'], ['\u2192', 'right'], ['End the show', 'space']]);
  for (const [label, name] of keys) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    // A tap is held at least 0.1 s, so that a program that looks at its
    // key flags once a frame sees it.
    let downAt = 0;
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      downAt = performance.now();
      page.key(name, true);
    });
    const release = () => setTimeout(() => page.key(name, false), Math.max(0, downAt + 100 - performance.now()));
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) button.addEventListener(type, release);
    box.appendChild(button);
  }
  box.hidden = false;
}
if (window.matchMedia('(pointer: coarse)').matches || 'ontouchstart' in window) addTouchKeys();

// A swipe on the reader's screen scrolls its text: Down held while the
// finger moves up, Up while it moves down.
if (program === 'telvaro') {
  let lastY = null, holding = null;
  const hold = (name) => {
    if (holding === name) return;
    if (holding) page.key(holding, false);
    holding = name;
    if (name) page.key(name, true);
  };
  canvas.addEventListener('pointerdown', (e) => { if (e.pointerType === 'touch') lastY = e.clientY; });
  canvas.addEventListener('pointermove', (e) => {
    if (lastY === null) return;
    const dy = e.clientY - lastY;
    if (Math.abs(dy) < 4) return;
    hold(dy < 0 ? 'down' : 'up');
    lastY = e.clientY;
  });
  for (const type of ['pointerup', 'pointercancel']) canvas.addEventListener(type, () => { lastY = null; hold(null); });
}

// What the page fetches, and how far it has come: a bar and a line over
// the screen until the program's first picture, beside it after, until
// the last file is in.
const loadingBox = document.getElementById('loading');
const loadingBar = loadingBox.querySelector('progress');
const loadingText = loadingBox.querySelector('span');
const loading = {total: 0, done: 0, sizes: new Map()};
function megabytes(bytes) { return (bytes / 1e6).toFixed(1); }
function showLoading(name) {
  loadingBox.hidden = false;
  loadingBar.max = Math.max(loading.total, 1);
  loadingBar.value = loading.done;
  loadingText.textContent = 'Loading ' + name + (loading.total ? ': ' + megabytes(loading.done) + ' of ' +
    megabytes(loading.total) + ' MB' : '');
}

// The bytes at `path`, counted into the progress as `name` as they come
// (no name: not counted); a failure is one line naming the file (`what`)
// and the HTTP status.
async function fetchBytes(path, name, what) {
  let response;
  try { response = await fetch(path); } catch (e) { response = null; }
  if (!response || !response.ok) throw new Error(what + ' did not load' + (response ? ': HTTP ' + response.status : ''));
  if (!name) return new Uint8Array(await response.arrayBuffer());
  const length = Number(response.headers.get('Content-Length')) || 0;
  if (!loading.sizes.has(path)) {
    loading.sizes.set(path, length);
    loading.total += length;
  }
  const reader = response.body.getReader();
  const parts = [];
  let got = 0;
  showLoading(name);
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    parts.push(value);
    got += value.length;
    loading.done += value.length;
    showLoading(name);
  }
  const bytes = new Uint8Array(got);
  let at = 0;
  for (const part of parts) { bytes.set(part, at); at += part.length; }
  return bytes;
}

// The data files of the program (run/PROGRAM.files, one name a line):
// each is asked for its size first, so that a missing one is told before
// the program starts and the progress knows the whole.
async function listFiles() {
  const listPath = 'run/' + program + '.files';
  const listing = await fetch(listPath).catch(() => null);
  if (!listing || !listing.ok)
    throw new Error('The list of data files (' + listPath + ') did not load' + (listing ? ': HTTP ' + listing.status : ''));
  const names = (await listing.text()).split('\n').filter(Boolean);
  await Promise.all(names.map(async (name) => {
    const path = 'run/' + name;
    const response = await fetch(path, {method: 'HEAD'}).catch(() => null);
    if (!response || !response.ok)
      throw new Error('The data file ' + name + ' did not load' + (response ? ': HTTP ' + response.status : ''));
    const length = Number(response.headers.get('Content-Length')) || 0;
    loading.sizes.set(path, length);
    loading.total += length;
  }));
  return names;
}

// The data files come after the program's code, one after the other, into
// its file system while it runs; the program's opens wait for those still
// coming (page.fileComing).
function dosKey(name) { return name.toLowerCase().replace(/\\/g, '/').replace(/^(\.\/)+/, ''); }
async function fetchData(module, names) {
  for (const name of names) {
    let bytes = null;
    try {
      bytes = await fetchBytes('run/' + name, name, 'The data file ' + name);
    } catch (e) {
      say(e.message, true);
    }
    if (bytes && page.status === null) {
      let folder = '/dos';
      for (const part of name.split('/').slice(0, -1)) {
        folder += '/' + part;
        try { module.FS.mkdir(folder); } catch (e) { /* made already */ }
      }
      module.FS.writeFile('/dos/' + name, bytes);
    }
    page.coming.delete(dosKey(name));
  }
  page.allLoaded = performance.now();
  loadingBox.hidden = true;
}

// Standard output on the text screen, as the PC shows what a program
// printed: light grey on black, 80 columns of 9x16 cells, the last 25
// rows.  Only the stand-in PC itself writes there (the card list); the
// programs' text reaches the screen through DOS.
function showOutput(lines) {
  page.paint();  // a picture waiting for its paint is older than the text
  const rows = [];
  for (const line of lines) for (let at = 0; at === 0 || at < line.length; at += 80) rows.push(line.slice(at, at + 80));
  surface.width = 720;
  surface.height = 400;
  const context = page.context2d;
  context.fillStyle = '#000';
  context.fillRect(0, 0, 720, 400);
  context.fillStyle = '#aaa';
  context.font = '15px monospace';
  context.textBaseline = 'top';
  rows.slice(-25).forEach((row, y) => {
    for (let x = 0; x < row.length; ++x) context.fillText(row[x], x * 9, y * 16);
  });
}

async function start() {
  startButton.hidden = true;
  // Sound may start only from a gesture: the context is made here, and
  // runs once the program opens its sound.
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  page.audio = new AudioContextClass();
  page.audio.suspend();
  showLoading(program + '.wasm');
  // The program's code first: it runs as soon as it is in, and its data
  // follows.  A file that does not load is told before it starts.
  let names, wasm;
  try {
    [names, wasm] = await Promise.all([
      listFiles(), fetchBytes(program + '.wasm', program + '.wasm', 'The program file ' + program + '.wasm'),
      new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = program + '.js';
        script.onload = resolve;
        script.onerror = () => reject(new Error('The program file ' + program + '.js did not load'));
        document.head.appendChild(script);
      })]);
  } catch (e) {
    loadingBox.hidden = true;
    say(e.message, true);
    return;
  }
  let module;
  try {
    module = await createProgram({
      page,
      wasmBinary: wasm,
      // The C library takes the environment in before main.
      preRun: [(m) => Object.assign(m.ENV, settings)],
      print: (line) => page.output.push(line),
      printErr: (line) => say(line, false),
      onExit: (status) => {
        page.status = status;
        page.rest();
        if (page.output.length) showOutput(page.output);
        if (status !== 0) say(program + ' ended with status ' + status, true);
      },
      onAbort: (what) => { page.status = -1; page.rest(); say(program + ' stopped: ' + what, true); },
    });
  } catch (e) {
    say('The program did not load: ' + e, true);
    return;
  }
  page.module = module;
  module.FS.mkdir('/dos');
  module.FS.chdir('/dos');
  page.coming = new Set(names.map(dosKey));
  page.fetchData = () => { page.fetchData = () => {}; fetchData(module, names); };
  canvas.focus();
  try {
    module.callMain(args);
  } catch (e) {
    if (!(e && e.name === 'ExitStatus')) say(program + ' stopped: ' + e, true);
  }
}

if (typeof WebAssembly !== 'object') {
  say('This browser runs no WebAssembly: the programs cannot run here.', true);
  startButton.hidden = true;
} else if (!(window.AudioContext || window.webkitAudioContext)) {
  say('This browser has no Web Audio: the invitation cannot play its music here.', true);
  startButton.hidden = true;
} else {
  startButton.addEventListener('click', start);
}

// The reader's page: the information file as text, one switch between it
// and the screen; ?text=eng (eus, esp, fra) opens it so.
const textBox = document.getElementById('text');
if (textBox) {
  const viewButton = document.getElementById('view');
  const showText = async (shown) => {
    textBox.hidden = !shown;
    screenBox.hidden = shown;
    viewButton.setAttribute('aria-pressed', String(shown));
    viewButton.textContent = shown ? 'The reader\'s screen' : 'The file as text';
    if (!shown) return;
    const file = (page.language || languages[3]).file;
    const box = document.getElementById('textFile');
    if (box.dataset.file === file) return;
    try {
      const bytes = await fetchBytes('run/qb7_' + file + '.txt', null, 'The information file qb7_' + file + '.txt');
      box.dataset.file = file;
      box.lang = page.language ? page.language.lang : 'en';
      qb7text.show(box, bytes);
    } catch (e) {
      say(e.message, true);
    }
  };
  viewButton.addEventListener('click', () => showText(textBox.hidden));
  const asked = languages.find((l) => l.file === query.get('text'));
  if (asked) {
    chooseLanguage(asked);
    showText(true);
  }
}
