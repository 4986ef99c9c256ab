<?php
// Page template of the advanced export: the head of page style 1 to 8, ending inside the opened
// message table. page.html is shared by all styles; a style's name and colours from styles.txt
// take the place of its "<!--{@style}-->" marker, as the program does with its built-in copy.
// A static server can serve page.html for every request instead: every style then looks like 1.
header('Content-Type: text/html; charset=utf-8');
$style = isset($_GET['style']) ? intval($_GET['style']) : 1;
if ($style < 1 || $style > 8) {
    $style = 1;
}
$marked = '';
foreach (file(__DIR__ . '/styles.txt', FILE_IGNORE_NEW_LINES) as $line) {
    $fields = explode("\t", $line);
    if (count($fields) >= 3 && $fields[0] === (string)$style) {
        $marked = '<meta name="generator" content="Talvik page style ' . $style . ' (' . $fields[1] . ')"/>';
        if (trim($fields[2]) !== '') {
            $marked .= "\n<style>" . trim($fields[2]) . '</style>';
        }
    }
}
echo str_replace('<!--{@style}-->', $marked, file_get_contents(__DIR__ . '/page.html'));
