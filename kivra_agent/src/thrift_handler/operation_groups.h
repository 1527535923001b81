#pragma once

namespace ThriftHandler {

class OperationTable;

// Every group of operations enters its entries in a function of its own, in its own file; the list in
// operation_groups.cpp runs them in table order. A new group adds its function here and one line there.
void registerProfileOperations(OperationTable& table); // profiles, user settings, windows, environment
void registerPrinterOperations(OperationTable& table); // printers and print settings
void registerPrintOperations(OperationTable& table); // printing
void registerSystemOperations(OperationTable& table); // system, folders, resources, clipboard, addresses
void registerToneOperations(OperationTable& table); // tones and page messages

void registerAllOperations(OperationTable& table);

} // namespace ThriftHandler
