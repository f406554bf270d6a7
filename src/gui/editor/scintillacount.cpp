// Fast character counts for the editor component.
//
// QScintilla reports every insertion and deletion to the accessibility layer, and to do so it
// counts the characters from the start of the document up to the change
// (SCI_COUNTCHARACTERS from position 0). Scintilla answers that by walking every byte, which
// costs milliseconds per megabyte of text before the change: on a large page each keystroke
// near its end took a tenth of a second. The library makes those calls through its own
// exported SendScintilla(), so this definition, linked into the program, takes their place
// (as a replacement operator new would) and answers counts from the start of the document
// from Scintilla's per-line character index, which CodeEditor allocates. Every other message
// goes to the library's own function unchanged.
#include <Qsci/qsciscintillabase.h>

#include <dlfcn.h>

namespace {

using SendFunction = long (*)(const QsciScintillaBase *, unsigned int, unsigned long, long);

SendFunction librarySend() {
    static const SendFunction send =
        reinterpret_cast<SendFunction>(dlsym(RTLD_NEXT, "_ZNK17QsciScintillaBase13SendScintillaEjml"));
    return send;
}

} // namespace

long QsciScintillaBase::SendScintilla(unsigned int msg, unsigned long wParam, long lParam) const {
    const SendFunction send = librarySend();
    if (msg == SCI_COUNTCHARACTERS && wParam == 0 && lParam > 0 &&
        (send(this, SCI_GETLINECHARACTERINDEX, 0, 0) & SC_LINECHARACTERINDEX_UTF32)) {
        const long line = send(this, SCI_LINEFROMPOSITION, static_cast<unsigned long>(lParam), 0);
        const long lineStart = send(this, SCI_POSITIONFROMLINE, static_cast<unsigned long>(line), 0);
        const long before =
            send(this, SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), SC_LINECHARACTERINDEX_UTF32);
        return before + send(this, SCI_COUNTCHARACTERS, static_cast<unsigned long>(lineStart), lParam);
    }
    return send(this, msg, wParam, lParam);
}
