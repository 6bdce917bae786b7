#pragma once
#include <string_view>

#include <boost/json/string.hpp>

#include "app/controller/request_params.h"
#include "app/model/record_json.h"
#include "app/model/record_layer.h"
#include "app/utils/res.h"

// The answer patterns that the JSON handlers share. Stateless; safe from any thread.
namespace controller {

/// A save or removal: `failure` as RError when the operation failed or changed no row,
/// otherwise RSuccess with `success` as data.
inline void AnswerWrite(http::Context& ctx, const model::DbResult& result, std::string_view success,
                        std::string_view failure) {
  if (!result.Ok() || result.rows <= 0) return utils::RError(ctx, failure);
  utils::RSuccess(ctx, boost::json::string(success));
}

/// One record named by the query "id": "参数传递错误" when it is absent or "-1", "数据获取错误"
/// when `find(id)` fails (unknown IDs and 0 included), otherwise the record after `shown`
/// has prepared it for the answer. `find` returns {record, DbResult}.
template <class Find, class Shown>
void AnswerRecordById(http::Context& ctx, Find find, Shown shown) {
  auto id = ReadIdQuery(ctx);
  if (!id) return utils::RError(ctx, "参数传递错误");
  auto [record, result] = find(*id);
  if (!result.Ok()) return utils::RError(ctx, "数据获取错误");
  shown(record);
  utils::RSuccess(ctx, model::ToJson(record));
}

template <class Find>
void AnswerRecordById(http::Context& ctx, Find find) {
  AnswerRecordById(ctx, find, [](auto&) {});
}

/// A paged list read with the query "page" and "limit": "数据获取错误" when the page query
/// failed, otherwise the page envelope with the total and the rows. `page_list(page, limit)`
/// returns {model::PageDatas, DbResult}.
template <class PageList>
void AnswerPage(http::Context& ctx, PageList page_list) {
  model::PageForm form = ReadPageForm(ctx);
  auto [page, result] = page_list(form.PageNum, form.Limit);
  if (!result.Ok()) return utils::RError(ctx, "数据获取错误");
  utils::RPageSuccess(ctx, page.Count, std::move(page.Datas));
}

/// A soft removal named by the number "id" of the body: "参数传递错误" without the key, else
/// AnswerWrite with "删除成功！" / "删除错误！". `remove(id)` returns a DbResult.
template <class Remove>
void AnswerRemoval(http::Context& ctx, Remove remove) {
  auto id = ReadRemovalId(ctx);
  if (!id) return utils::RError(ctx, "参数传递错误");
  AnswerWrite(ctx, remove(*id), "删除成功！", "删除错误！");
}

}  // namespace controller
