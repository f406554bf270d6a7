// Keeps the side preview's document in step with the editor's text by morphing it in place.
// Runs in an isolated world of the page (after morphdom), so the page's own scripts never see it;
// the page's DOM is shared, its JavaScript objects are not.
//
// pagoraLive.patch(gen, base, start, removed, inserted) applies one edit of the editor's text
// (numbered gen, made to the text numbered base) and answers one of:
//   {r: 'patched', scope: 'text' | 'element' | 'head' | 'body' | 'none'}  the document shows the text;
//   {r: 'held'}    the text is half-typed markup: the last good state stays;
//   {r: 'reload'}  a script or the head beyond title and styles changed;
//   {r: 'resync'}  this world does not hold the text numbered base: send it whole (start = -1).
(function () {
    'use strict';
    const RAW = new Set(['script', 'style', 'textarea', 'title', 'xmp', 'iframe', 'noembed', 'noframes',
        'noscript', 'plaintext']);
    const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source',
        'track', 'wbr', 'param', 'keygen']);
    const TABLE_PARTS = new Set(['TABLE', 'TBODY', 'THEAD', 'TFOOT', 'TR', 'COLGROUP']);
    const MARK = 'pagora-live-mark';
    const MARK_TEXT = '<!--' + MARK + '-->';

    const state = {
        gen: -1,         // the number of the text held
        src: '',         // the editor's text numbered gen
        shown: '',       // the text the document shows (older than src while markup is half-typed)
        scripts: '',     // the shown text's scripts
        headOther: '',   // its head beyond title, styles and style sheets
        head: '',        // its whole head
        painted: -1,     // the newest text drawn on screen
    };
    // Form controls the user has typed into or changed in the preview: their values stay.
    const touched = new WeakSet();
    document.addEventListener('input', e => touched.add(e.target), true);
    document.addEventListener('change', e => touched.add(e.target), true);

    function isNameStart(c) {
        return (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
    }

    // The end of the tag that starts at lt (past its '>'), honouring quoted attribute values;
    // -1 when the text ends first.
    function tagEnd(text, lt) {
        const n = text.length;
        let i = lt + 1;
        while (i < n) {
            const c = text.charCodeAt(i);
            if (c === 62) // >
                return i + 1;
            if (c === 61) { // = : a quoted value may follow
                let j = i + 1;
                while (j < n && /\s/.test(text[j]))
                    ++j;
                const q = text[j];
                if (q === '"' || q === "'") {
                    const close = text.indexOf(q, j + 1);
                    if (close < 0)
                        return -1;
                    i = close + 1;
                    continue;
                }
            }
            ++i;
        }
        return -1;
    }

    function tagName(text, lt) {
        const m = /^<\/?([A-Za-z][^\s/>]*)/.exec(text.slice(lt, lt + 40));
        return m ? m[1].toLowerCase() : '';
    }

    // What holds position pos of the text: {kind: 'data' | 'tag' | 'comment' | 'raw', start, end,
    // open (runs to the end of the text), after (the start tag that ends right at pos, if any)}.
    function locate(text, pos) {
        const n = text.length;
        let i = 0;
        let after = null;
        for (;;) {
            const lt = text.indexOf('<', i);
            if (lt < 0 || lt >= pos)
                return {kind: 'data', start: pos, end: pos, after: (after && after.end === pos) ? after : null};
            const c = text.charCodeAt(lt + 1);
            let kind, end, name = '';
            if (text.startsWith('<!--', lt)) {
                kind = 'comment';
                const close = text.indexOf('-->', lt + 4);
                end = close < 0 ? -1 : close + 3;
            } else if (isNameStart(c) || (c === 47 && isNameStart(text.charCodeAt(lt + 2)))) {
                kind = 'tag';
                end = tagEnd(text, lt);
                if (c !== 47)
                    name = tagName(text, lt);
            } else if (c === 33 || c === 63 || c === 47) { // <! <? </ : a bogus comment up to '>'
                kind = 'comment';
                const close = text.indexOf('>', lt + 1);
                end = close < 0 ? -1 : close + 1;
            } else {
                i = lt + 1; // a lone '<' is text
                continue;
            }
            const open = end < 0;
            if (open)
                end = n;
            if (pos < end)
                return {kind, start: lt, end, open, swallows: swallows(text, lt, end)};
            if (RAW.has(name)) {
                let close = -1;
                if (name !== 'plaintext') {
                    const re = new RegExp('</' + name + '[\\s/>]', 'ig');
                    re.lastIndex = end;
                    const m = re.exec(text);
                    if (m)
                        close = tagEnd(text, m.index);
                }
                const rawEnd = close < 0 ? n : close;
                if (pos < rawEnd)
                    return {kind: 'raw', start: lt, end: rawEnd, open: close < 0};
                i = rawEnd;
                after = null;
                continue;
            }
            after = name ? {name, start: lt, end} : null;
            i = end;
        }
    }

    // Whether the construct from lt to end runs over the start of another tag: what half-typed
    // markup ("<di", an open quote) does.
    function swallows(text, lt, end) {
        const inner = text.slice(lt + 1, end);
        return /<[A-Za-z\/!]/.test(inner);
    }

    // Where a marker may go at pos without changing how the text parses: outside any tag,
    // comment or raw text, and not right after <pre> (whose first line break would count).
    function markerPlace(text, pos, atEnd) {
        const where = locate(text, pos);
        if (where.kind !== 'data')
            return {place: atEnd ? where.end : where.start, where};
        if (where.after && (where.after.name === 'pre' || where.after.name === 'listing'))
            return {place: where.after.start, where};
        if (pos > 0 && pos < text.length && (text.charCodeAt(pos) & 0xFC00) === 0xDC00)
            pos += atEnd ? 1 : -1; // never between the halves of a character
        return {place: pos, where};
    }

    function halfTyped(where) {
        if (where.kind === 'tag' || where.kind === 'comment')
            return where.open || where.swallows;
        return where.kind === 'raw' && where.open;
    }

    // How a piece of markup nests: 0 when it closes every element it opens, in order, and no
    // other; 1 when it leaves some open; -1 when it closes some it did not open; 2 otherwise.
    function balance(piece) {
        const stack = [];
        let stray = false;
        const re = /<!--[\s\S]*?-->|<(\/?)([A-Za-z][^\s/>]*)[^>]*>/g;
        let m;
        while ((m = re.exec(piece))) {
            if (!m[2])
                continue;
            const name = m[2].toLowerCase();
            if (m[1]) {
                if (!stack.length)
                    stray = true;
                else if (stack.pop() !== name)
                    return 2;
            } else if (!VOID.has(name)) {
                stack.push(name);
                if (RAW.has(name)) { // its text is no markup
                    const close = piece.toLowerCase().indexOf('</' + name, re.lastIndex);
                    if (close < 0)
                        return 2;
                    re.lastIndex = close;
                }
            }
        }
        if (stray)
            return stack.length ? 2 : -1;
        return stack.length ? 1 : 0;
    }

    // The name of the element when the piece is exactly one element (start tag to end tag).
    function single(piece) {
        const m = /^<([A-Za-z][^\s/>]*)/.exec(piece);
        if (!m || !piece.endsWith('>'))
            return '';
        const name = m[1].toLowerCase();
        if (VOID.has(name))
            return tagEnd(piece, 0) === piece.length ? name : '';
        const close = piece.toLowerCase().lastIndexOf('</' + name);
        return close > 0 && balance(piece.slice(0, close)) === 1 && balance(piece) === 0 &&
            balance(piece.slice(tagEnd(piece, 0), close)) === 0 ? name : '';
    }

    // Whether pos is outside any tag, looking back to the nearest angle bracket.
    function outsideTag(text, pos) {
        return pos <= 0 || text.lastIndexOf('>', pos - 1) >= text.lastIndexOf('<', pos - 1);
    }

    // An insertion or a deletion may often be read at several places ("<p>a</p><p>" inserted
    // after "<p>" is also "a</p><p>" after the next "<p>... "): the nearest place to the left where
    // it is whole elements is taken. Returns how far to the left.
    function slide(old, text, a, oldEnd, newEnd) {
        const inserted = oldEnd === a, deleted = newEnd === a;
        if (inserted === deleted)
            return 0;
        const s = inserted ? text : old;
        const end = inserted ? newEnd : oldEnd;
        for (let k = 0; k <= a && k < 2000; ++k) {
            if (k > 0 && s.charCodeAt(a - k) !== s.charCodeAt(end - k))
                break;
            if (balance(s.slice(a - k, end - k)) === 0 && outsideTag(text, a - k) &&
                (!inserted || outsideTag(text, newEnd - k)))
                return k;
        }
        return 0;
    }

    // Widens the stretch from..to of the text (from..to - delta of the old one) until both hold
    // whole elements; null when that does not come soon.
    function widen(text, old, from, to, delta) {
        for (let step = 0; step < 64; ++step) {
            const nb = balance(text.slice(from, to)), ob = balance(old.slice(from, to - delta));
            if (nb === 0 && ob === 0)
                return [from, to];
            if (nb === 2 || ob === 2)
                return null;
            if (nb === -1 || ob === -1) {
                from = text.lastIndexOf('<', from - 1);
                if (from < 0)
                    return null;
            } else {
                const lt = text.indexOf('<', to);
                const gt = lt < 0 ? -1 : text.indexOf('>', lt);
                if (gt < 0)
                    return null;
                to = gt + 1;
            }
        }
        return null;
    }

    function scriptsOf(doc) {
        let s = '';
        for (const script of doc.scripts)
            s += script.outerHTML + '\n';
        return s;
    }

    function headOtherOf(doc) {
        let s = '';
        for (const el of doc.head.children) {
            if (el.tagName === 'TITLE' || el.tagName === 'STYLE')
                continue;
            if (el.tagName === 'LINK' && /(^|\s)stylesheet(\s|$)/i.test(el.getAttribute('rel') || ''))
                continue;
            s += el.outerHTML + '\n';
        }
        return s;
    }

    function remember(doc) {
        state.scripts = scriptsOf(doc);
        state.headOther = headOtherOf(doc);
        state.head = doc.head.innerHTML;
    }

    const options = {
        onBeforeElUpdated(from, to) {
            if (from.isEqualNode(to))
                return false;
            const tag = from.tagName;
            if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') {
                // What the user typed or chose in the preview stays, and so do its caret and selection.
                if (touched.has(from) || from === document.activeElement) {
                    if (tag === 'SELECT')
                        return false;
                    to.value = from.value;
                    if (tag === 'INPUT')
                        to.checked = from.checked;
                }
            }
            return true;
        },
    };

    // morphdom, keeping the focus (and the caret in a field) where a move of nodes took it away.
    function morph(from, to) {
        const focused = document.activeElement;
        let caret = null;
        try {
            if (focused && typeof focused.selectionStart === 'number')
                caret = [focused.selectionStart, focused.selectionEnd, focused.selectionDirection];
        } catch (e) {
            caret = null; // an input without a caret (a checkbox, say)
        }
        morphdom(from, to, options);
        if (focused && focused !== document.body && document.activeElement !== focused && focused.isConnected) {
            focused.focus({preventScroll: true});
            if (caret)
                focused.setSelectionRange(caret[0], caret[1], caret[2]);
        }
    }

    function removeMarker(node) {
        const prev = node.previousSibling, next = node.nextSibling;
        node.remove();
        if (prev && next && prev.nodeType === 3 && next.nodeType === 3) {
            prev.appendData(next.data);
            next.remove();
        }
    }

    function findMarkers(doc) {
        const found = [];
        const it = doc.createNodeIterator(doc, NodeFilter.SHOW_COMMENT);
        let node;
        while ((node = it.nextNode()) && found.length < 2) {
            if (node.data === MARK)
                found.push(node);
        }
        return found;
    }

    // The live element at the place of el in the parsed document, if the tree agrees on the way.
    function liveCounterpart(el, doc) {
        const path = [];
        for (let e = el; e !== doc.body; e = e.parentElement) {
            if (!e || !e.parentElement)
                return null;
            path.push(Array.prototype.indexOf.call(e.parentElement.children, e));
        }
        let live = document.body;
        let parsed = doc.body;
        for (let k = path.length - 1; k >= 0 && live; --k) {
            live = live.children[path[k]];
            parsed = parsed.children[path[k]];
            if (!live || live.tagName !== parsed.tagName)
                return null;
        }
        return live;
    }

    function morphHead(doc) {
        const html = doc.head.innerHTML;
        if (html !== state.head)
            morph(document.head, doc.head);
    }

    function whole(doc) {
        morphHead(doc);
        morph(document.body, doc.body);
        remember(doc);
        return 'body';
    }

    // The text that markup without tags stands for (character references decoded).
    function decoded(run) {
        const t = document.createElement('template');
        t.innerHTML = run;
        return t.content.childNodes.length === 1 && t.content.firstChild.nodeType === 3 ? t.content.firstChild.data
                                                                                        : null;
    }

    // Typing in the text between two tags changes one text node: found by what it held, when no
    // other text node of the page holds the same, and changed in place without parsing the page.
    function patchText(old, text, a, oldEnd, newEnd) {
        const gt = old.lastIndexOf('>', a - 1);
        if (gt < 0 || old.lastIndexOf('<', a - 1) > gt)
            return false;
        const lt = old.lastIndexOf('<', gt);
        let name = lt >= 0 && old[lt + 1] !== '/' && old[lt + 1] !== '!' ? tagName(old, lt) : '';
        if (VOID.has(name))
            name = ''; // the text follows it in its parent
        if (lt < 0 || RAW.has(name) || old.lastIndexOf('<!--', gt) > old.lastIndexOf('-->', gt))
            return false; // in a script, a style, a comment...
        const oldStop = old.indexOf('<', oldEnd), newStop = text.indexOf('<', newEnd);
        if (oldStop < 0 || newStop < 0)
            return false;
        const was = decoded(old.slice(gt + 1, oldStop));
        const now = decoded(text.slice(gt + 1, newStop));
        if (!was || !now || !was.trim())
            return false;
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        let found = null, node;
        while ((node = walker.nextNode())) {
            if (node.data === was) {
                if (found)
                    return false;
                found = node;
            }
        }
        if (!found || (name && found.parentNode.localName !== name))
            return false;
        found.data = now;
        return true;
    }

    // Brings the document from state.shown to text.
    // hint: where the text changed ([start, end in the old text]) when the editor's edit says so.
    function update(text, known, hint) {
        const old = state.shown;
        if (known && old === text)
            return {r: 'patched', scope: 'none'};
        if (!known) {
            const doc = new DOMParser().parseFromString(text, 'text/html');
            state.shown = text;
            return {r: 'patched', scope: whole(doc)};
        }
        // The changed stretch: from a to oldEnd in the old text, from a to newEnd in the new one.
        const delta = text.length - old.length;
        const limit = Math.min(old.length, text.length);
        let a = 0, s = 0;
        if (hint) {
            a = hint[0];
            s = old.length - hint[1];
        } else {
            while (a < limit && old.charCodeAt(a) === text.charCodeAt(a))
                ++a;
            while (s < limit - a && old.charCodeAt(old.length - 1 - s) === text.charCodeAt(text.length - 1 - s))
                ++s;
        }
        let newEnd = text.length - s;
        if (!/[<>]/.test(old.slice(a, old.length - s)) && !/[<>]/.test(text.slice(a, newEnd)) &&
            patchText(old, text, a, old.length - s, newEnd)) {
            state.shown = text;
            return {r: 'patched', scope: 'text'};
        }
        const k = slide(old, text, a, old.length - s, newEnd);
        a -= k;
        newEnd -= k;
        const first = markerPlace(text, a, false);
        const last = markerPlace(text, newEnd, true);
        if (halfTyped(first.where) || halfTyped(last.where))
            return {r: 'held'};
        let from = first.place, to = Math.max(last.place, from);
        const wide = widen(text, old, from, Math.max(to, newEnd), delta);
        if (wide && (wide[0] !== from || wide[1] !== to)) {
            from = markerPlace(text, wide[0], false).place;
            to = Math.max(markerPlace(text, wide[1], true).place, from);
        }
        const marked = text.slice(0, from) + MARK_TEXT + text.slice(from, to) + MARK_TEXT + text.slice(to);
        const doc = new DOMParser().parseFromString(marked, 'text/html');
        const markers = findMarkers(doc);
        if (markers.length !== 2)
            return {r: 'held'};
        const holder = markers[0].parentNode === markers[1].parentNode ? markers[0].parentNode : null;
        const between = markers[0].nextSibling;
        const only = between && between.nodeType === 1 && between.nextSibling === markers[1] ? between : null;
        markers.forEach(removeMarker);
        if (scriptsOf(doc) !== state.scripts || headOtherOf(doc) !== state.headOther)
            return {r: 'reload'};
        state.shown = text;

        // The smallest element that holds the whole change, when the change cannot reach beyond it.
        let target = wide ? holder : null;
        // One element changed in itself (its attributes, say): that element, not its parent.
        if (target && only && only.localName === single(text.slice(from, to)) &&
            only.localName === single(old.slice(from, to - delta)))
            target = only;
        while (target && TABLE_PARTS.has(target.nodeName)) // text in a table shows before it
            target = target.parentElement;
        if (target && target.nodeType === 1 && (target === doc.head || doc.head.contains(target))) {
            morphHead(doc);
            remember(doc);
            return {r: 'patched', scope: 'head'};
        }
        const live = target && target.nodeType === 1 && target !== doc.body && doc.body.contains(target)
            ? liveCounterpart(target, doc) : null;
        if (!live)
            return {r: 'patched', scope: whole(doc)};
        morph(live, target);
        if (doc.head.innerHTML !== state.head)
            morphHead(doc);
        remember(doc);
        return {r: 'patched', scope: 'element'};
    }

    function painted(gen) {
        requestAnimationFrame(() => {
            if (gen > state.painted)
                state.painted = gen;
        });
    }

    // Answers instead of throwing: a failure of the patching is mended by loading the page.
    function guarded(work) {
        try {
            return work();
        } catch (e) {
            state.gen = -2; // nothing known any more: the next text comes whole
            return {r: 'reload', error: String(e && e.stack || e)};
        }
    }

    self.pagoraLive = {
        // The document was loaded from text (numbered gen).
        init(gen, text) {
            return guarded(() => {
                state.gen = gen;
                state.src = text;
                state.shown = text;
                remember(new DOMParser().parseFromString(text, 'text/html'));
                painted(gen);
                return {r: 'patched', scope: 'none'};
            });
        },
        patch(gen, base, start, removed, inserted) {
            return guarded(() => {
                let known = true, hint = null;
                if (start < 0) { // the whole text: what the document shows is not known here
                    known = state.gen >= 0;
                    state.src = inserted;
                } else {
                    if (state.gen !== base)
                        return {r: 'resync'};
                    // The document shows the text the edit was made to: the edit says what changed.
                    if (state.shown === state.src)
                        hint = [start, start + removed];
                    state.src = state.src.slice(0, start) + inserted + state.src.slice(start + removed);
                }
                state.gen = gen;
                if (!known)
                    state.shown = '';
                const answer = update(state.src, known, hint);
                if (answer.r === 'patched')
                    painted(gen);
                return answer;
            });
        },
        get painted() {
            return state.painted;
        },
    };
})();
