// Before the program starts: the registry's folder (~/.config, where the stand-in keeps its
// registry file) is IndexedDB's, read in first; every file renamed into it (the registry writes a
// temporary file and renames it over the old one) is written back. A page without IndexedDB (some
// private modes, a browser that turns it off) or whose IndexedDB cannot be opened keeps the
// registry in memory for the visit: the program probes its modes on every visit then. A
// "screenshot.bmp" the program closes is offered to the user as a download.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var config = '/home/web_user/.config';
  FS.mkdirTree(config);
  Module['vxRegistryWrites'] = 0;
  Module['vxSynced'] = 0;
  Module['vxDownloads'] = [];
  var stored = false;
  try {
    stored = typeof indexedDB !== 'undefined' && !!indexedDB;
  } catch (e) {
    stored = false; // reading it can throw where storage is denied
  }
  Module['vxRegistryStored'] = stored;
  if (stored) {
    FS.mount(IDBFS, {}, config);
    addRunDependency('vx-idbfs');
    FS.syncfs(true, function (err) {
      if (err) {
        console.warn('the stored registry could not be read (' + err + '): it is kept in memory for this visit');
        stored = false;
        Module['vxRegistryStored'] = false;
      }
      removeRunDependency('vx-idbfs');
    });
  } else {
    console.warn('this page has no IndexedDB: the registry is kept in memory for this visit');
  }

  var syncing = false, again = false;
  function save() {
    if (!stored) return;
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('the registry could not be stored: ' + err);
      else Module['vxSynced']++;
      if (again) {
        again = false;
        save();
      }
    });
  }
  var screenshot = /(^|\/)screenshot\.bmp$/;
  function offer(path) {
    var bytes = FS.readFile(path);
    var url = URL.createObjectURL(new Blob([bytes], { type: 'image/bmp' }));
    var a = document.createElement('a');
    a.href = url;
    a.download = 'screenshot.bmp';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    Module['vxDownloads'].push(bytes.length);
  }

  // Files are finished either when closed after writing or when renamed into place (the bitmap
  // writer writes a temporary file and renames it).
  var rename = FS.rename;
  FS.rename = function (from, to) {
    var result = rename.apply(this, arguments);
    if (String(to).indexOf(config + '/') === 0) {
      if (/registry\.reg$/.test(to)) Module['vxRegistryWrites']++;
      save();
    }
    if (screenshot.test(to)) offer(to);
    return result;
  };

  var close = FS.close;
  FS.close = function (stream) {
    var path = stream && stream.path;
    var wrote = stream && (stream.flags & 3) !== 0; // O_WRONLY or O_RDWR
    var result = close.apply(this, arguments);
    if (wrote && path && screenshot.test(path)) offer(path);
    return result;
  };
});
