// A failure carried by a future, described for a log line or a message: backend errors with their code
// and status, everything else by its what(), and anything that is not an exception without crashing.
#include "core/backend_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orbek;

TEST(DescribeFailure, NamesEachKindOfFailure)
{
    const struct
    {
        std::exception_ptr failure;
        QString expected;
    } cases[] = {
        {std::make_exception_ptr(BackendError(BackendError::Kind::Api, 409, "23505", "duplicate key")),
         "duplicate key (23505, HTTP 409)"},
        {std::make_exception_ptr(BackendError(BackendError::Kind::Network, 0, {}, "connection refused")),
         "connection refused"},
        {std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
        {std::make_exception_ptr(42), "unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(c.failure), c.expected);
}
