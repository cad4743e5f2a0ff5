// The outputs panel's switch for the scale announcement on the DAW track (the plug-in's own MIDI
// output), shown inside the plug-in only. The plug-in tells the page the project's setting
// ("setDawScaleAnnouncement", and window.__dawScaleAnnouncement for a page that was not yet
// listening); the page posts the musician's choice ("dawScaleAnnouncementChanged"). The setting
// is the plug-in's, saved with the project: the page keeps no copy of its own.
import { hostBridge } from '../bridge/hostBridge';
import { h } from './dom';

export function dawAnnouncementToggle(isPlugin: boolean): HTMLElement | null {
  if (!isPlugin) return null;
  const box = h('input', {
    type: 'checkbox',
    id: 'daw-scale-announcement',
    onchange: () => hostBridge.dawScaleAnnouncement(box.checked),
  });
  const show = (announce: unknown) => {
    box.checked = announce !== false; // on until the plug-in says otherwise
  };
  show(window.__dawScaleAnnouncement);
  window.addEventListener('setDawScaleAnnouncement', (e) => show((e as CustomEvent).detail?.announce));
  return h(
    'label',
    { class: 'explain daw-announcement', title: 'Note-ons on channels 1 and 2 at every scale change, for devices that follow the scale' },
    box,
    ' Announce the scale on the DAW track (channels 1 and 2)',
  );
}
