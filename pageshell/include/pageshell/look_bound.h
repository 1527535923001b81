#pragma once

namespace pageshell {

// For tests only: the most documents the look before a call counts (and ten times as many windows it
// visits), smaller than the program's 1000, so that a test reaches the bound with a few frames rather
// than a thousand. Only a smaller bound is taken: a look can only close sooner. 0 puts back the program's.
// Pages made after it take it whole; the program never sets it, and nothing a page does reaches it. GUI
// thread.
void setLookedDocumentsBoundForTests(int documents);

} // namespace pageshell
