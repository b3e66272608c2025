/*
 * Builds the program's fixed texts once, converting each UTF-8 literal to GBK, and hands every
 * caller the same object.
 */
#include "app/app_texts.h"

#include "platform/codepage/code_page.h"

// The thirteen form names must stay in MainControl order, because the window form looks a name up
// as formNames[id - 1]. For example, 选择夹EX1 = 5 takes formNames[4].
const AppTexts& appTexts() {
  // Never destroyed: the detached worker may still read them while the process ends.
  static const AppTexts& texts = *new AppTexts{
      gbkFromUtf8("同意上述协议"),
      gbkFromUtf8("立即提速"),
      gbkFromUtf8("官方网站"),
      gbkFromUtf8("作者博客"),
      gbkFromUtf8("1"),
      gbkFromUtf8("%"),
      gbkFromUtf8("微软雅黑"),
      gbkFromUtf8("宋体"),
      {
          gbkFromUtf8("窗口EX1"),
          gbkFromUtf8("分组框EX1"),
          gbkFromUtf8("图片框EX1"),
          gbkFromUtf8("按钮EX1"),
          gbkFromUtf8("选择夹EX1"),
          gbkFromUtf8("选择框EX1"),
          gbkFromUtf8("按钮EX3"),
          gbkFromUtf8("标签EX2"),
          gbkFromUtf8("进度条EX1"),
          gbkFromUtf8("超级按钮EX1"),
          gbkFromUtf8("时钟1"),
          gbkFromUtf8("Registration1"),
          gbkFromUtf8("Registration"),
      },
      gbkFromUtf8("提速成功，请不要重复提速"),
      gbkFromUtf8("您已经提速过了，请不要重复提速"),
      gbkFromUtf8("未知错误，代码为："),
      gbkFromUtf8(",请于博客反馈"),
  };
  return texts;
}
