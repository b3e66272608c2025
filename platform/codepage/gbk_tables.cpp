#include "platform/codepage/gbk_tables.h"

namespace codepage_detail {

#include "gbk_table.inc"

}  // namespace codepage_detail
