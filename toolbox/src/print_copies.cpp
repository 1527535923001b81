#include "toolbox/print_copies.h"

#include "record_document.h"

namespace toolbox::utility_structs {

PrintCopies PrintCopies::fromJson(const QString& text)
{
    PrintCopies copies;
    JsonDocument doc;
    if (!parseRecord(text, doc))
        return copies;
    copies.copiesCountOfOrder = doc.value(1, 1, "copiesCountOfOrder");
    copies.copiesCountOfDineOrder = doc.value(1, 1, "copiesCountOfDineOrder");
    copies.copiesCountOfPhoneOrder = doc.value(1, 1, "copiesCountOfPhoneOrder");
    return copies;
}

QString PrintCopies::toJson() const
{
    JsonDocument doc;
    doc.setValue(copiesCountOfOrder, 1, "copiesCountOfOrder");
    doc.setValue(copiesCountOfDineOrder, 1, "copiesCountOfDineOrder");
    doc.setValue(copiesCountOfPhoneOrder, 1, "copiesCountOfPhoneOrder");
    return doc.toString();
}

} // namespace toolbox::utility_structs
