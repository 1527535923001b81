/*
 * Holds a period summary as read from JSON: the period's bounds in seconds since 1970, an optional
 * digest of totals and one entry per order. Optional members stay empty when their key is missing;
 * the reader's completeness check turns that into an error for the members it requires.
 */
#pragma once

#include "receipt/accounting.h"
#include "receipt/utility.h"

#include <cstdint>
#include <optional>
#include <vector>

// The orders of a period with their totals.

struct receipt_digest
{
    int orderCount = 0;
    int validOrderCount = 0;
    int invalidOrderCount = 0;
    float receivable = 0.0f;
    float discount = 0.0f;
    float receipt = 0.0f;
    float cashReceipt = 0.0f;
    float onlineReceipt = 0.0f;
};

struct receipt_summary_order
{
    receipt_text orderId;
    int daySerial = 0;
    std::int64_t createdTime = 0;
    receipt_text status;
    // "online" marks an order paid online.
    receipt_text payment;
    std::optional<receipt_accounting> accounting;
};

struct receipt_summary
{
    std::int64_t beginTime = 0;
    std::int64_t endTime = 0;
    std::optional<receipt_digest> digest;
    std::vector<receipt_summary_order> orders;
};
