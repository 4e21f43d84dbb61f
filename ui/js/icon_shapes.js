// Line icons on the 24-unit grid, drawn with stroke 2, round caps and joins, in the current text
// colour. Most are Lucide's (lucide-static, ISC licence, see img/LUCIDE-LICENSE.txt); quiet,
// instagram and youtube are drawn here in the same style.

export const iconShapes = {
  building: [["rect", {"width": "16", "height": "20", "x": "4", "y": "2", "rx": "2", "ry": "2"}], ["path", {"d": "M9 22v-4h6v4"}], ["path", {"d": "M8 6h.01"}], ["path", {"d": "M16 6h.01"}], ["path", {"d": "M12 6h.01"}], ["path", {"d": "M12 10h.01"}], ["path", {"d": "M12 14h.01"}], ["path", {"d": "M16 10h.01"}], ["path", {"d": "M16 14h.01"}], ["path", {"d": "M8 10h.01"}], ["path", {"d": "M8 14h.01"}]],
  calendar: [["path", {"d": "M8 2v4"}], ["path", {"d": "M16 2v4"}], ["rect", {"width": "18", "height": "18", "x": "3", "y": "4", "rx": "2"}], ["path", {"d": "M3 10h18"}]],
  clock: [["circle", {"cx": "12", "cy": "12", "r": "10"}], ["path", {"d": "M12 6v6l4 2"}]],
  back: [["path", {"d": "m12 19-7-7 7-7"}], ["path", {"d": "M19 12H5"}]],
  forward: [["path", {"d": "M5 12h14"}], ["path", {"d": "m12 5 7 7-7 7"}]],
  reload: [["path", {"d": "M21 12a9 9 0 1 1-9-9c2.52 0 4.93 1 6.74 2.74L21 8"}], ["path", {"d": "M21 3v5h-5"}]],
  home: [["path", {"d": "M15 21v-8a1 1 0 0 0-1-1h-4a1 1 0 0 0-1 1v8"}], ["path", {"d": "M3 10a2 2 0 0 1 .709-1.528l7-6a2 2 0 0 1 2.582 0l7 6A2 2 0 0 1 21 10v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"}]],
  lock: [["rect", {"width": "18", "height": "11", "x": "3", "y": "11", "rx": "2", "ry": "2"}], ["path", {"d": "M7 11V7a5 5 0 0 1 10 0v4"}]],
  sun: [["circle", {"cx": "12", "cy": "12", "r": "4"}], ["path", {"d": "M12 2v2"}], ["path", {"d": "M12 20v2"}], ["path", {"d": "m4.93 4.93 1.41 1.41"}], ["path", {"d": "m17.66 17.66 1.41 1.41"}], ["path", {"d": "M2 12h2"}], ["path", {"d": "M20 12h2"}], ["path", {"d": "m6.34 17.66-1.41 1.41"}], ["path", {"d": "m19.07 4.93-1.41 1.41"}]],
  moon: [["path", {"d": "M20.985 12.486a9 9 0 1 1-9.473-9.472c.405-.022.617.46.402.803a6 6 0 0 0 8.268 8.268c.344-.215.825-.004.803.401"}]],
  up: [["path", {"d": "m18 15-6-6-6 6"}]],
  down: [["path", {"d": "m6 9 6 6 6-6"}]],
  picture: [["rect", {"width": "18", "height": "18", "x": "3", "y": "3", "rx": "2", "ry": "2"}], ["circle", {"cx": "9", "cy": "9", "r": "2"}], ["path", {"d": "m21 15-3.086-3.086a2 2 0 0 0-2.828 0L6 21"}]],
  chart: [["path", {"d": "M3 3v16a2 2 0 0 0 2 2h16"}], ["path", {"d": "M18 17V9"}], ["path", {"d": "M13 17V5"}], ["path", {"d": "M8 17v-3"}]],
  search: [["path", {"d": "m21 21-4.34-4.34"}], ["circle", {"cx": "11", "cy": "11", "r": "8"}]],
  help: [["circle", {"cx": "12", "cy": "12", "r": "10"}], ["path", {"d": "M9 9.5a3 2.5 0 0 1 6 0c0 2-2 2-3 3.5"}], ["path", {"d": "M12 17h.01"}]],
  share: [["circle", {"cx": "18", "cy": "5", "r": "3"}], ["circle", {"cx": "6", "cy": "12", "r": "3"}], ["circle", {"cx": "18", "cy": "19", "r": "3"}], ["line", {"x1": "8.59", "x2": "15.42", "y1": "13.51", "y2": "17.49"}], ["line", {"x1": "15.41", "x2": "8.59", "y1": "6.51", "y2": "10.49"}]],
  quiet: [["circle", {"cx": "12", "cy": "12", "r": "10"}], ["path", {"d": "M8 12h8"}]],
  instagram: [["rect", {"width": "20", "height": "20", "x": "2", "y": "2", "rx": "5", "ry": "5"}], ["circle", {"cx": "12", "cy": "12", "r": "4"}], ["path", {"d": "M17.5 6.5h.01"}]],
  youtube: [["rect", {"width": "20", "height": "15", "x": "2", "y": "4.5", "rx": "4"}], ["path", {"d": "m10 9 5 3-5 3z"}]],
};
