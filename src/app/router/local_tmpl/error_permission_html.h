#pragma once
#include <string_view>

namespace router::local_tmpl {

/// Standalone page of the administrator guard for pages; it reads no keys.
inline constexpr std::string_view error_permission_html = R"TARN({{%AUTOESCAPE context="HTML"}}
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>没有权限</title>
</head>
<body>
<h1>你目前还没有权限访问哦</h1>
</body>
</html>
)TARN";

}  // namespace router::local_tmpl
