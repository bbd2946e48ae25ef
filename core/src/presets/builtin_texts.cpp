// The built-in presets, one JSON text each, compiled into the core so that they need no file
// access. Bundle identifiers are the applications' own; ".exe" names are those of Windows hosts.
#include "internal/preset_texts.hpp"

namespace qel::presets {

const std::array<BuiltinText, kBuiltinCount> kBuiltinTexts = {{
    {"affinity", R"json({
  "schema": 1,
  "appKey": "com.canva.affinity",
  "aliases": ["affinity.exe"],
  "name": "Affinity",
  "preset": "affinity",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "tools", "name": "Tools", "keys": [
      {"id": "affinity.brush", "name": "Brush", "action": {"type": "shortcut", "shortcut": {"key": {"char": "b", "hid": 5}, "modifiers": 0}}},
      {"id": "affinity.erase", "name": "Erase", "action": {"type": "shortcut", "shortcut": {"key": {"char": "e", "hid": 8}, "modifiers": 0}}},
      {"id": "affinity.pen", "name": "Pen", "action": {"type": "shortcut", "shortcut": {"key": {"char": "p", "hid": 19}, "modifiers": 0}}},
      {"id": "affinity.color-picker", "name": "Picker", "action": {"type": "shortcut", "shortcut": {"key": {"char": "i", "hid": 12}, "modifiers": 0}}},
      {"id": "affinity.move", "name": "Move", "action": {"type": "shortcut", "shortcut": {"key": {"char": "v", "hid": 25}, "modifiers": 0}}}
    ]},
    {"id": "brush", "name": "Brush", "keys": [
      {"id": "affinity.size-down", "name": "Size −", "action": {"type": "shortcut", "shortcut": {"key": {"char": "[", "hid": 47}, "modifiers": 0}}, "repeat": true},
      {"id": "affinity.size-up", "name": "Size +", "action": {"type": "shortcut", "shortcut": {"key": {"char": "]", "hid": 48}, "modifiers": 0}}, "repeat": true}
    ]},
    {"id": "edit", "name": "Edit", "keys": [
      {"id": "affinity.new-layer", "name": "New Layer", "action": {"type": "shortcut", "shortcut": {"key": {"char": "n", "hid": 17}, "modifiers": 9}}},
      {"id": "affinity.deselect", "name": "Deselect", "action": {"type": "shortcut", "shortcut": {"key": {"char": "d", "hid": 7}, "modifiers": 8}}}
    ]},
    {"id": "view", "name": "View", "keys": [
      {"id": "affinity.fit", "name": "Fit", "action": {"type": "shortcut", "shortcut": {"key": {"char": "0", "hid": 39}, "modifiers": 8}}},
      {"id": "affinity.reset-rotation", "name": "Reset Rot.", "action": {"type": "shortcut", "shortcut": {"key": {"char": "r", "hid": 21}, "modifiers": 11, "hosts": {"windows": {"key": {"char": "r", "hid": 21}, "modifiers": 13}}}}}
    ]}
  ],
  "gestures": {"delivery": "native"},
  "fallbacks": {
    "zoomIn": {"key": {"char": "+", "hid": 46}, "modifiers": 8, "hosts": {"windows": {"key": {"char": "=", "hid": 46}, "modifiers": 8}}},
    "zoomOut": {"key": {"char": "-", "hid": 45}, "modifiers": 8},
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
    {"affinity-designer", R"json({
  "schema": 1,
  "appKey": "com.seriflabs.affinitydesigner2",
  "aliases": ["com.seriflabs.affinitydesigner", "designer.exe"],
  "name": "Affinity Designer 2",
  "preset": "affinity-designer",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "tools", "name": "Tools", "keys": [
      {"id": "affinity-designer.pen", "name": "Pen", "action": {"type": "shortcut", "shortcut": {"key": {"char": "p", "hid": 19}, "modifiers": 0}}},
      {"id": "affinity-designer.pencil", "name": "Pencil", "action": {"type": "shortcut", "shortcut": {"key": {"char": "n", "hid": 17}, "modifiers": 0}}},
      {"id": "affinity-designer.vector-brush", "name": "Brush", "action": {"type": "shortcut", "shortcut": {"key": {"char": "b", "hid": 5}, "modifiers": 0}}},
      {"id": "affinity-designer.node", "name": "Node", "action": {"type": "shortcut", "shortcut": {"key": {"char": "a", "hid": 4}, "modifiers": 0}}},
      {"id": "affinity-designer.move", "name": "Move", "action": {"type": "shortcut", "shortcut": {"key": {"char": "v", "hid": 25}, "modifiers": 0}}},
      {"id": "affinity-designer.color-picker", "name": "Picker", "action": {"type": "shortcut", "shortcut": {"key": {"char": "i", "hid": 12}, "modifiers": 0}}}
    ]},
    {"id": "brush", "name": "Brush", "keys": [
      {"id": "affinity-designer.size-down", "name": "Size −", "action": {"type": "shortcut", "shortcut": {"key": {"char": "[", "hid": 47}, "modifiers": 0}}, "repeat": true},
      {"id": "affinity-designer.size-up", "name": "Size +", "action": {"type": "shortcut", "shortcut": {"key": {"char": "]", "hid": 48}, "modifiers": 0}}, "repeat": true}
    ]},
    {"id": "edit", "name": "Edit", "keys": [
      {"id": "affinity-designer.group", "name": "Group", "action": {"type": "shortcut", "shortcut": {"key": {"char": "g", "hid": 10}, "modifiers": 8}}}
    ]},
    {"id": "view", "name": "View", "keys": [
      {"id": "affinity-designer.fit", "name": "Fit", "action": {"type": "shortcut", "shortcut": {"key": {"char": "0", "hid": 39}, "modifiers": 8}}},
      {"id": "affinity-designer.reset-rotation", "name": "Reset Rot.", "action": {"type": "shortcut", "shortcut": {"key": {"char": "r", "hid": 21}, "modifiers": 11, "hosts": {"windows": {"key": {"char": "r", "hid": 21}, "modifiers": 13}}}}}
    ]}
  ],
  "gestures": {"delivery": "native"},
  "fallbacks": {
    "zoomIn": {"key": {"char": "+", "hid": 46}, "modifiers": 8, "hosts": {"windows": {"key": {"char": "=", "hid": 46}, "modifiers": 8}}},
    "zoomOut": {"key": {"char": "-", "hid": 45}, "modifiers": 8},
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
    {"affinity-photo", R"json({
  "schema": 1,
  "appKey": "com.seriflabs.affinityphoto2",
  "aliases": ["com.seriflabs.affinityphoto", "photo.exe"],
  "name": "Affinity Photo 2",
  "preset": "affinity-photo",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "tools", "name": "Tools", "keys": [
      {"id": "affinity-photo.paint-brush", "name": "Brush", "action": {"type": "shortcut", "shortcut": {"key": {"char": "b", "hid": 5}, "modifiers": 0}}},
      {"id": "affinity-photo.erase", "name": "Erase", "action": {"type": "shortcut", "shortcut": {"key": {"char": "e", "hid": 8}, "modifiers": 0}}},
      {"id": "affinity-photo.color-picker", "name": "Picker", "action": {"type": "shortcut", "shortcut": {"key": {"char": "i", "hid": 12}, "modifiers": 0}}},
      {"id": "affinity-photo.freehand-selection", "name": "Lasso", "action": {"type": "shortcut", "shortcut": {"key": {"char": "l", "hid": 15}, "modifiers": 0}}},
      {"id": "affinity-photo.move", "name": "Move", "action": {"type": "shortcut", "shortcut": {"key": {"char": "v", "hid": 25}, "modifiers": 0}}}
    ]},
    {"id": "brush", "name": "Brush", "keys": [
      {"id": "affinity-photo.size-down", "name": "Size −", "action": {"type": "shortcut", "shortcut": {"key": {"char": "[", "hid": 47}, "modifiers": 0}}, "repeat": true},
      {"id": "affinity-photo.size-up", "name": "Size +", "action": {"type": "shortcut", "shortcut": {"key": {"char": "]", "hid": 48}, "modifiers": 0}}, "repeat": true}
    ]},
    {"id": "edit", "name": "Edit", "keys": [
      {"id": "affinity-photo.new-layer", "name": "New Layer", "action": {"type": "shortcut", "shortcut": {"key": {"char": "n", "hid": 17}, "modifiers": 9}}},
      {"id": "affinity-photo.deselect", "name": "Deselect", "action": {"type": "shortcut", "shortcut": {"key": {"char": "d", "hid": 7}, "modifiers": 8}}}
    ]},
    {"id": "view", "name": "View", "keys": [
      {"id": "affinity-photo.fit", "name": "Fit", "action": {"type": "shortcut", "shortcut": {"key": {"char": "0", "hid": 39}, "modifiers": 8}}},
      {"id": "affinity-photo.reset-rotation", "name": "Reset Rot.", "action": {"type": "shortcut", "shortcut": {"key": {"char": "r", "hid": 21}, "modifiers": 11, "hosts": {"windows": {"key": {"char": "r", "hid": 21}, "modifiers": 13}}}}}
    ]}
  ],
  "gestures": {"delivery": "native"},
  "fallbacks": {
    "zoomIn": {"key": {"char": "+", "hid": 46}, "modifiers": 8, "hosts": {"windows": {"key": {"char": "=", "hid": 46}, "modifiers": 8}}},
    "zoomOut": {"key": {"char": "-", "hid": 45}, "modifiers": 8},
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
    {"clipstudiopaint", R"json({
  "schema": 1,
  "appKey": "jp.co.celsys.CLIPSTUDIOPAINT",
  "aliases": ["clipstudiopaint.exe"],
  "name": "Clip Studio Paint",
  "preset": "clipstudiopaint",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "tools", "name": "Tools", "keys": [
      {"id": "clipstudiopaint.pen", "name": "Pen", "action": {"type": "shortcut", "shortcut": {"key": {"char": "p", "hid": 19}, "modifiers": 0}}},
      {"id": "clipstudiopaint.brush", "name": "Brush", "action": {"type": "shortcut", "shortcut": {"key": {"char": "b", "hid": 5}, "modifiers": 0}}},
      {"id": "clipstudiopaint.eraser", "name": "Eraser", "action": {"type": "shortcut", "shortcut": {"key": {"char": "e", "hid": 8}, "modifiers": 0}}},
      {"id": "clipstudiopaint.eyedropper", "name": "Eyedrop", "action": {"type": "shortcut", "shortcut": {"key": {"char": "i", "hid": 12}, "modifiers": 0}}},
      {"id": "clipstudiopaint.selection", "name": "Selection", "action": {"type": "shortcut", "shortcut": {"key": {"char": "m", "hid": 16}, "modifiers": 0}}},
      {"id": "clipstudiopaint.fill", "name": "Fill", "action": {"type": "shortcut", "shortcut": {"key": {"char": "g", "hid": 10}, "modifiers": 0}}}
    ]},
    {"id": "edit", "name": "Edit", "keys": [
      {"id": "clipstudiopaint.new-layer", "name": "New Layer", "action": {"type": "shortcut", "shortcut": {"key": {"char": "n", "hid": 17}, "modifiers": 9}}},
      {"id": "clipstudiopaint.transform", "name": "Transform", "action": {"type": "shortcut", "shortcut": {"key": {"char": "t", "hid": 23}, "modifiers": 9}}},
      {"id": "clipstudiopaint.deselect", "name": "Deselect", "action": {"type": "shortcut", "shortcut": {"key": {"char": "d", "hid": 7}, "modifiers": 8}}}
    ]},
    {"id": "view", "name": "View", "keys": [
      {"id": "clipstudiopaint.fit", "name": "Fit", "action": {"type": "shortcut", "shortcut": {"key": {"char": "0", "hid": 39}, "modifiers": 8}}}
    ]}
  ],
  "fallbacks": {
    "zoomIn": {"key": {"named": "keypadPlus"}, "modifiers": 8},
    "zoomOut": {"key": {"named": "keypadMinus"}, "modifiers": 8},
    "rotateLeft": {"key": {"char": "-", "hid": 45}, "modifiers": 0},
    "rotateRight": {"key": {"char": "^"}, "modifiers": 0},
    "rotateStepDegrees": 5,
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
    {"default", R"json({
  "schema": 1,
  "appKey": "*",
  "name": "All other apps",
  "preset": "default",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "edit", "name": "Edit", "keys": [
      {"id": "default.undo", "name": "Undo", "action": {"type": "shortcut", "shortcut": {"key": {"char": "z", "hid": 29}, "modifiers": 8}}},
      {"id": "default.redo", "name": "Redo", "action": {"type": "shortcut", "shortcut": {"key": {"char": "z", "hid": 29}, "modifiers": 9}}},
      {"id": "default.copy", "name": "Copy", "action": {"type": "shortcut", "shortcut": {"key": {"char": "c", "hid": 6}, "modifiers": 8}}},
      {"id": "default.paste", "name": "Paste", "action": {"type": "shortcut", "shortcut": {"key": {"char": "v", "hid": 25}, "modifiers": 8}}},
      {"id": "default.cut", "name": "Cut", "action": {"type": "shortcut", "shortcut": {"key": {"char": "x", "hid": 27}, "modifiers": 8}}},
      {"id": "default.select-all", "name": "Select All", "action": {"type": "shortcut", "shortcut": {"key": {"char": "a", "hid": 4}, "modifiers": 8}}},
      {"id": "default.save", "name": "Save", "action": {"type": "shortcut", "shortcut": {"key": {"char": "s", "hid": 22}, "modifiers": 8}}}
    ]}
  ],
  "fallbacks": {
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
    {"goodnotes", R"json({
  "schema": 1,
  "appKey": "com.goodnotesapp.x",
  "aliases": ["com.goodnotesapp.GoodNotes-Mac"],
  "name": "Goodnotes",
  "preset": "goodnotes",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "tools", "name": "Tools", "keys": [
      {"id": "goodnotes.pen", "name": "Pen", "action": {"type": "shortcut", "shortcut": {"key": {"char": "p", "hid": 19}, "modifiers": 0}}},
      {"id": "goodnotes.eraser", "name": "Eraser", "action": {"type": "shortcut", "shortcut": {"key": {"char": "e", "hid": 8}, "modifiers": 0}}},
      {"id": "goodnotes.highlighter", "name": "Highlight", "action": {"type": "shortcut", "shortcut": {"key": {"char": "h", "hid": 11}, "modifiers": 0}}},
      {"id": "goodnotes.lasso", "name": "Lasso", "action": {"type": "shortcut", "shortcut": {"key": {"char": "v", "hid": 25}, "modifiers": 0}}},
      {"id": "goodnotes.shapes", "name": "Shapes", "action": {"type": "shortcut", "shortcut": {"key": {"char": "s", "hid": 22}, "modifiers": 0}}},
      {"id": "goodnotes.text", "name": "Text", "action": {"type": "shortcut", "shortcut": {"key": {"char": "t", "hid": 23}, "modifiers": 0}}}
    ]}
  ],
  "pen": {
    "doubleTap": {"type": "shortcut", "shortcut": {"key": {"char": "e", "hid": 8}, "modifiers": 0}},
    "squeeze": {"type": "shortcut", "shortcut": {"key": {"char": "e", "hid": 8}, "modifiers": 0}}
  },
  "fallbacks": {
    "zoomIn": {"key": {"char": "+", "hid": 46}, "modifiers": 8},
    "zoomOut": {"key": {"char": "-", "hid": 45}, "modifiers": 8},
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
    {"illustrator", R"json({
  "schema": 1,
  "appKey": "com.adobe.illustrator",
  "aliases": ["illustrator.exe"],
  "name": "Adobe Illustrator",
  "preset": "illustrator",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "tools", "name": "Tools", "keys": [
      {"id": "illustrator.pen", "name": "Pen", "action": {"type": "shortcut", "shortcut": {"key": {"char": "p", "hid": 19}, "modifiers": 0}}},
      {"id": "illustrator.selection", "name": "Select", "action": {"type": "shortcut", "shortcut": {"key": {"char": "v", "hid": 25}, "modifiers": 0}}},
      {"id": "illustrator.direct-selection", "name": "Direct", "action": {"type": "shortcut", "shortcut": {"key": {"char": "a", "hid": 4}, "modifiers": 0}}},
      {"id": "illustrator.paintbrush", "name": "Brush", "action": {"type": "shortcut", "shortcut": {"key": {"char": "b", "hid": 5}, "modifiers": 0}}},
      {"id": "illustrator.blob-brush", "name": "Blob Brush", "action": {"type": "shortcut", "shortcut": {"key": {"char": "b", "hid": 5}, "modifiers": 1}}},
      {"id": "illustrator.pencil", "name": "Pencil", "action": {"type": "shortcut", "shortcut": {"key": {"char": "n", "hid": 17}, "modifiers": 0}}},
      {"id": "illustrator.eraser", "name": "Eraser", "action": {"type": "shortcut", "shortcut": {"key": {"char": "e", "hid": 8}, "modifiers": 1}}}
    ]},
    {"id": "brush", "name": "Brush", "keys": [
      {"id": "illustrator.size-down", "name": "Size −", "action": {"type": "shortcut", "shortcut": {"key": {"char": "[", "hid": 47}, "modifiers": 0}}, "repeat": true},
      {"id": "illustrator.size-up", "name": "Size +", "action": {"type": "shortcut", "shortcut": {"key": {"char": "]", "hid": 48}, "modifiers": 0}}, "repeat": true}
    ]},
    {"id": "edit", "name": "Edit", "keys": [
      {"id": "illustrator.group", "name": "Group", "action": {"type": "shortcut", "shortcut": {"key": {"char": "g", "hid": 10}, "modifiers": 8}}}
    ]}
  ],
  "gestures": {"delivery": "native"},
  "fallbacks": {
    "zoomIn": {"key": {"char": "=", "hid": 46}, "modifiers": 8},
    "zoomOut": {"key": {"char": "-", "hid": 45}, "modifiers": 8},
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
    {"krita", R"json({
  "schema": 1,
  "appKey": "org.krita",
  "aliases": ["org.kde.krita", "krita.exe"],
  "name": "Krita",
  "preset": "krita",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "tools", "name": "Tools", "keys": [
      {"id": "krita.brush", "name": "Brush", "action": {"type": "shortcut", "shortcut": {"key": {"char": "b", "hid": 5}, "modifiers": 0}}},
      {"id": "krita.eraser", "name": "Eraser", "action": {"type": "shortcut", "shortcut": {"key": {"char": "e", "hid": 8}, "modifiers": 0}}},
      {"id": "krita.color-sampler", "name": "Sampler", "action": {"type": "shortcut", "shortcut": {"key": {"char": "p", "hid": 19}, "modifiers": 0}}},
      {"id": "krita.fill", "name": "Fill", "action": {"type": "shortcut", "shortcut": {"key": {"char": "f", "hid": 9}, "modifiers": 0}}},
      {"id": "krita.move", "name": "Move", "action": {"type": "shortcut", "shortcut": {"key": {"char": "t", "hid": 23}, "modifiers": 0}}},
      {"id": "krita.transform", "name": "Transform", "action": {"type": "shortcut", "shortcut": {"key": {"char": "t", "hid": 23}, "modifiers": 8}}}
    ]},
    {"id": "brush", "name": "Brush", "keys": [
      {"id": "krita.size-down", "name": "Size −", "action": {"type": "shortcut", "shortcut": {"key": {"char": "[", "hid": 47}, "modifiers": 0}}, "repeat": true},
      {"id": "krita.size-up", "name": "Size +", "action": {"type": "shortcut", "shortcut": {"key": {"char": "]", "hid": 48}, "modifiers": 0}}, "repeat": true}
    ]},
    {"id": "view", "name": "View", "keys": [
      {"id": "krita.mirror", "name": "Mirror", "action": {"type": "shortcut", "shortcut": {"key": {"char": "m", "hid": 16}, "modifiers": 0}}},
      {"id": "krita.reset-rotation", "name": "Reset Rot.", "action": {"type": "shortcut", "shortcut": {"key": {"char": "5", "hid": 34}, "modifiers": 0}}}
    ]}
  ],
  "gestures": {"delivery": "shortcuts", "pan": "middleDrag"},
  "fallbacks": {
    "zoomIn": {"key": {"char": "=", "hid": 46}, "modifiers": 8},
    "zoomOut": {"key": {"char": "-", "hid": 45}, "modifiers": 8},
    "rotateLeft": {"key": {"char": "[", "hid": 47}, "modifiers": 8},
    "rotateRight": {"key": {"char": "]", "hid": 48}, "modifiers": 8},
    "rotateStepDegrees": 15,
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
    {"notability", R"json({
  "schema": 1,
  "appKey": "com.gingerlabs.Notability",
  "name": "Notability",
  "preset": "notability",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "tools", "name": "Tools", "keys": [
      {"id": "notability.tool1", "name": "Text", "action": {"type": "shortcut", "shortcut": {"key": {"char": "1", "hid": 30}, "modifiers": 8}}},
      {"id": "notability.tool2", "name": "Pen", "action": {"type": "shortcut", "shortcut": {"key": {"char": "2", "hid": 31}, "modifiers": 8}}},
      {"id": "notability.tool3", "name": "Highlight", "action": {"type": "shortcut", "shortcut": {"key": {"char": "3", "hid": 32}, "modifiers": 8}}},
      {"id": "notability.tool4", "name": "Eraser", "action": {"type": "shortcut", "shortcut": {"key": {"char": "4", "hid": 33}, "modifiers": 8}}},
      {"id": "notability.tool5", "name": "Lasso", "action": {"type": "shortcut", "shortcut": {"key": {"char": "5", "hid": 34}, "modifiers": 8}}},
      {"id": "notability.tool6", "name": "Hand", "action": {"type": "shortcut", "shortcut": {"key": {"char": "6", "hid": 35}, "modifiers": 8}}}
    ]}
  ],
  "pen": {
    "doubleTap": {"type": "shortcut", "shortcut": {"key": {"char": "4", "hid": 33}, "modifiers": 8}},
    "squeeze": {"type": "shortcut", "shortcut": {"key": {"char": "4", "hid": 33}, "modifiers": 8}}
  },
  "fallbacks": {
    "zoomIn": {"key": {"char": "+", "hid": 46}, "modifiers": 8},
    "zoomOut": {"key": {"char": "-", "hid": 45}, "modifiers": 8},
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
    {"photoshop", R"json({
  "schema": 1,
  "appKey": "com.adobe.Photoshop",
  "aliases": ["photoshop.exe"],
  "name": "Adobe Photoshop",
  "preset": "photoshop",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "tools", "name": "Tools", "keys": [
      {"id": "photoshop.brush", "name": "Brush", "action": {"type": "shortcut", "shortcut": {"key": {"char": "b", "hid": 5}, "modifiers": 0}}},
      {"id": "photoshop.eraser", "name": "Eraser", "action": {"type": "shortcut", "shortcut": {"key": {"char": "e", "hid": 8}, "modifiers": 0}}},
      {"id": "photoshop.lasso", "name": "Lasso", "action": {"type": "shortcut", "shortcut": {"key": {"char": "l", "hid": 15}, "modifiers": 0}}},
      {"id": "photoshop.eyedropper", "name": "Eyedrop", "action": {"type": "shortcut", "shortcut": {"key": {"char": "i", "hid": 12}, "modifiers": 0}}}
    ]},
    {"id": "brush", "name": "Brush", "keys": [
      {"id": "photoshop.size-down", "name": "Size −", "action": {"type": "shortcut", "shortcut": {"key": {"char": "[", "hid": 47}, "modifiers": 0}}, "repeat": true},
      {"id": "photoshop.size-up", "name": "Size +", "action": {"type": "shortcut", "shortcut": {"key": {"char": "]", "hid": 48}, "modifiers": 0}}, "repeat": true}
    ]},
    {"id": "edit", "name": "Edit", "keys": [
      {"id": "photoshop.new-layer", "name": "New Layer", "action": {"type": "shortcut", "shortcut": {"key": {"char": "n", "hid": 17}, "modifiers": 9}}},
      {"id": "photoshop.transform", "name": "Transform", "action": {"type": "shortcut", "shortcut": {"key": {"char": "t", "hid": 23}, "modifiers": 8}}},
      {"id": "photoshop.deselect", "name": "Deselect", "action": {"type": "shortcut", "shortcut": {"key": {"char": "d", "hid": 7}, "modifiers": 8}}}
    ]}
  ],
  "gestures": {"delivery": "native"},
  "fallbacks": {
    "zoomIn": {"key": {"char": "+", "hid": 46}, "modifiers": 8},
    "zoomOut": {"key": {"char": "-", "hid": 45}, "modifiers": 8},
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
    {"rebelle", R"json({
  "schema": 1,
  "appKey": "com.escapemotions.Rebelle",
  "aliases": ["rebelle 8.exe", "rebelle 7.exe", "rebelle.exe"],
  "name": "Rebelle",
  "preset": "rebelle",
  "updatedAt": "2000-01-01T00:00:00Z",
  "groups": [
    {"id": "tools", "name": "Tools", "keys": [
      {"id": "rebelle.eraser", "name": "Eraser", "action": {"type": "shortcut", "shortcut": {"key": {"char": "e", "hid": 8}, "modifiers": 0}}},
      {"id": "rebelle.pick-color", "name": "Pick Color", "action": {"type": "shortcut", "shortcut": {"key": {"char": "i", "hid": 12}, "modifiers": 0}}},
      {"id": "rebelle.water", "name": "Water", "action": {"type": "shortcut", "shortcut": {"key": {"char": "w", "hid": 26}, "modifiers": 0}}},
      {"id": "rebelle.blow", "name": "Blow", "action": {"type": "shortcut", "shortcut": {"key": {"char": "o", "hid": 18}, "modifiers": 0}}}
    ]},
    {"id": "wet", "name": "Wet paint", "keys": [
      {"id": "rebelle.dry", "name": "Dry", "action": {"type": "shortcut", "shortcut": {"key": {"char": "y", "hid": 28}, "modifiers": 0}}},
      {"id": "rebelle.fast-dry", "name": "Fast Dry", "action": {"type": "shortcut", "shortcut": {"key": {"char": "f", "hid": 9}, "modifiers": 0}}},
      {"id": "rebelle.show-wet", "name": "Show Wet", "action": {"type": "shortcut", "shortcut": {"key": {"char": "h", "hid": 11}, "modifiers": 0}}}
    ]},
    {"id": "brush", "name": "Brush", "keys": [
      {"id": "rebelle.size-down", "name": "Size −", "action": {"type": "shortcut", "shortcut": {"key": {"char": "[", "hid": 47}, "modifiers": 0}}, "repeat": true},
      {"id": "rebelle.size-up", "name": "Size +", "action": {"type": "shortcut", "shortcut": {"key": {"char": "]", "hid": 48}, "modifiers": 0}}, "repeat": true}
    ]},
    {"id": "view", "name": "View", "keys": [
      {"id": "rebelle.fit", "name": "Fit", "action": {"type": "shortcut", "shortcut": {"key": {"char": "0", "hid": 39}, "modifiers": 8}}},
      {"id": "rebelle.reset-rotation", "name": "Reset Rot.", "action": {"type": "shortcut", "shortcut": {"key": {"char": "0", "hid": 39}, "modifiers": 12}}},
      {"id": "rebelle.flip", "name": "Flip View", "action": {"type": "shortcut", "shortcut": {"key": {"char": "f", "hid": 9}, "modifiers": 1}}}
    ]}
  ],
  "gestures": {"delivery": "shortcuts"},
  "fallbacks": {
    "zoomIn": {"key": {"char": "+", "hid": 46}, "modifiers": 8},
    "zoomOut": {"key": {"char": "-", "hid": 45}, "modifiers": 8},
    "rotateLeft": {"key": {"named": "left"}, "modifiers": 12},
    "rotateRight": {"key": {"named": "right"}, "modifiers": 12},
    "redo": {"key": {"char": "z", "hid": 29}, "modifiers": 9}
  }
})json"},
}};

}  // namespace qel::presets
