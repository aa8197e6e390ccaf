#pragma once
namespace dalu {
extern const char* const kSchemaSql; // the text of schema.sql
}
