// The bridge rejects with the command's error text; anything else that can reject a call
// (a missing bridge, a script error) carries its text in an Error.
export function errorText(failure) {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
