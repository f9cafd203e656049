// The intro's captions: the texts the show puts on screen, from the WebVTT
// files of run/captions/ (the browser parses them, as a media element's
// tracks), in the language the show speaks.  The cues on screen are kept in
// a live region, which a screen reader reads as each comes; the switch
// (or Alt+C) shows that region under the screen.  qb7web.js calls update()
// with each new picture, so the region changes with the screen.
'use strict';

const captions = (() => {
  const box = document.getElementById('caption');
  const button = document.getElementById('captions');
  // The files of the intro's -l0 to -l3.  All four are fetched with the
  // page (a few kB), so that they are in before the show speaks, whichever
  // language is chosen and however soon (on the virtual clock, or with the
  // program's data in the browser's cache, the show's first seconds pass
  // in milliseconds); one that comes later is caught up with.
  const media = document.createElement('audio');
  const tracks = ['eus', 'spa', 'fra', 'eng'].map((file, i) => {
    const track = document.createElement('track');
    track.kind = 'captions';
    track.srclang = languages[i].lang;
    track.src = 'run/captions/qb7inv-' + file + '.vtt';
    track.addEventListener('error', () => say('The captions ' + track.src.replace(/^.*\//, '') + ' did not load', true));
    track.addEventListener('load', () => { if (page.module && page.status === null) self.update(); });
    media.appendChild(track);
    track.track.mode = 'hidden';
    return track;
  });

  // The cues' times in refreshes (70 a second) of the music: their files
  // give them in milliseconds, rounded from whole refreshes.
  const refreshRate = 70;
  const cueLists = [];
  function cuesOf(language) {
    const list = tracks[language].track.cues;
    if (!cueLists[language] && tracks[language].readyState === HTMLTrackElement.LOADED && list) {
      cueLists[language] = [...list].map((cue) => ({
        start: Math.round(cue.startTime * refreshRate), end: Math.round(cue.endTime * refreshRate),
        text: cue.getCueAsHTML().textContent,
      }));
    }
    return cueLists[language];
  }

  let language = -1;
  let played = false;     // the music has played (its stop ends the show)
  let shown = new Map();  // cue -> its element in the region, in order
  const self = {
    on: false,
    toggle() {
      self.on = !self.on;
      box.classList.toggle('hidden', !self.on);
      root.classList.toggle('captioned', self.on);
      button.setAttribute('aria-pressed', String(self.on));
    },
    update() {
      const module = page.module;
      const spoken = module ? module._web_language() : -1;
      if (spoken < 0) return;
      if (spoken !== language) {
        language = spoken;
        box.lang = languages[language].lang;
        if (page.language !== languages[language]) chooseLanguage(languages[language]);
      }
      // The music heard, in whole refreshes (the timer is in 1/65536 s; a
      // refresh's own reads a hair under it).  Once the music has stopped,
      // the show is over, whenever that was: the closing text follows.
      const playing = module._web_musicPosition() >= 0;
      played = played || playing;
      const cues = cuesOf(language);
      if (!cues) return;
      let now = [];
      if (playing) {
        const refresh = Math.floor(module._web_musicTimer() * refreshRate / 65536 + 0.01);
        now = cues.filter((cue) => cue.start <= refresh && refresh < cue.end);
      } else if (played) {
        now = cues.slice(-1);
      }
      // A cue's element stays while the cue does: the region announces the
      // ones added, each once.
      const next = new Map();
      for (const cue of now) {
        let element = shown.get(cue);
        if (!element) {
          element = document.createElement('p');
          element.textContent = cue.text;
          box.appendChild(element);
        }
        next.set(cue, element);
      }
      for (const [cue, element] of shown) if (!next.has(cue)) element.remove();
      shown = next;
    },
  };
  button.addEventListener('click', self.toggle);
  return self;
})();
page.captions = captions;
