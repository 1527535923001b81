#pragma once

#include <QRect>

namespace kivra_launcher {

// How the Worker handles a launcher window. GUI thread.
class PageViewerIF
{
public:
    virtual ~PageViewerIF() = default;
    virtual bool close() = 0;
    virtual void show() = 0;
    virtual QRect frameGeometry() const { return QRect(); }
};

} // namespace kivra_launcher
