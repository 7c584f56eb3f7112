// time() for the module's initialize: the clock, or the seconds the page
// set in Module.clockSeconds, so that a page can choose the random seed.
mergeInto(LibraryManager.library, {
  time__sig: 'ii',
  time: function (ptr) {
    var seconds = Module['clockSeconds'];
    var ret = seconds === undefined ? (Date.now() / 1000) | 0 : seconds | 0;
    if (ptr) {
      HEAP32[ptr >> 2] = ret;
    }
    return ret;
  },
});
