// Leaks inside Qt's own libraries that the PDF viewer brings (never the project's): the flick
// gesture recogniser a QPdfView's scroller registers and never frees, the rendering thread of its
// page renderer, and pdfium's reader state for a document that failed to load.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:QScroller::grabGesture\n"
           "leak:QPdfPageRenderer::setRenderMode\n"
           "leak:QPdfDocumentPrivate::initiateAsyncLoadWithTotalSizeKnown\n";
}
